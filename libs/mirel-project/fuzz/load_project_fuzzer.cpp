// load_project on arbitrary bytes; whatever loads must save to a document that loads back equal.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "mirel_project/project_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto loaded = mirel_project::load_project(text);
  if (!loaded) return 0;
  const std::string saved = mirel_project::save_project(*loaded);
  auto again = mirel_project::load_project(saved);
  if (!again || !(*again == *loaded)) std::abort();
  if (mirel_project::save_project(*again) != saved) std::abort();
  return 0;
}
