#include "mirel_preview/token.h"

#include <span>

#include "mirel_platform/system.h"
#include "mirel_platform/try.h"

namespace mirel_preview {

std::string token_from_bytes(const std::array<std::byte, kTokenBytes>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(kTokenLength);
  for (std::byte b : bytes) {
    const auto v = std::to_integer<unsigned>(b);
    text.push_back(kDigits[v >> 4]);
    text.push_back(kDigits[v & 0xF]);
  }
  return text;
}

mirel_platform::Result<std::string> new_auth_token() {
  std::array<std::byte, kTokenBytes> bytes{};
  TRY(mirel_platform::random_bytes(bytes));
  return token_from_bytes(bytes);
}

bool constant_time_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // volatile keeps the compiler from ending the loop at the first difference.
  volatile unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff = diff | static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace mirel_preview
