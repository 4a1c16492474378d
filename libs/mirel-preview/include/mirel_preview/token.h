#pragma once
// The preview server's access token: 16 random bytes written as 32 lower-case hexadecimal digits.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "mirel_platform/result.h"

namespace mirel_preview {

inline constexpr size_t kTokenBytes = 16;
inline constexpr size_t kTokenLength = kTokenBytes * 2;

// Each byte in order as two lower-case hex digits, high nibble first.
std::string token_from_bytes(const std::array<std::byte, kTokenBytes>& bytes);

// A fresh token from the kernel's random source; the error is the source's text.
mirel_platform::Result<std::string> new_auth_token();

// Equal lengths and equal bytes; the time taken depends on the lengths only, never on where the
// texts first differ.
bool constant_time_equal(std::string_view a, std::string_view b);

}  // namespace mirel_preview
