#include "mirel_captions/chinese.h"

#include <opencc.h>

#include <cerrno>
#include <mutex>

namespace mirel_captions::whisper {
namespace {

struct Converter {
  opencc_t handle = reinterpret_cast<opencc_t>(-1);
  std::string error;
  std::mutex lock;
};

Converter& converter() {
  static Converter* shared = [] {
    auto* made = new Converter;  // lives for the process; no static destructor
    made->handle = opencc_open(OPENCC_DEFAULT_CONFIG_TRAD_TO_SIMP);
    if (made->handle == reinterpret_cast<opencc_t>(-1)) made->error = opencc_error();
    return made;
  }();
  return *shared;
}

}  // namespace

mirel_platform::Result<std::string> to_simplified(std::string_view text) {
  Converter& c = converter();
  if (!c.error.empty()) return mirel_platform::fail("Chinese conversion: {}", c.error);
  std::lock_guard guard(c.lock);
  char* converted = opencc_convert_utf8(c.handle, text.data(), text.size());
  if (converted == nullptr) return mirel_platform::fail("Chinese conversion: {}", opencc_error());
  std::string out(converted);
  opencc_convert_utf8_free(converted);
  return out;
}

}  // namespace mirel_captions::whisper
