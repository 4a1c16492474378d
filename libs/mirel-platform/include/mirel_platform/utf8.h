#pragma once
// UTF-8 helpers shared by the readers and writers of text.

#include <string>
#include <string_view>

namespace mirel_platform {

// Strict: no overlong forms, no surrogates, nothing past U+10FFFF, nothing cut short.
bool is_valid_utf8(std::string_view text);

// The code points of a text; each byte that starts no valid sequence becomes U+FFFD.
std::u32string decode_utf8_lossy(std::string_view text);

void append_utf8(std::string& out, char32_t code_point);

}  // namespace mirel_platform
