// Parses the input as prefs.json. Whatever parses must write out to a text that parses back to the
// same map and writes out the same again.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tarno_lib/prefs/prefs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto map = tarno_lib::prefs::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!map) return 0;
  const std::string text = tarno_lib::prefs::to_text(*map);
  auto again = tarno_lib::prefs::parse(text);
  if (!again || *again != *map) std::abort();
  if (tarno_lib::prefs::to_text(*again) != text) std::abort();
  return 0;
}
