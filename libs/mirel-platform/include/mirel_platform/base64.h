#pragma once
// Standard base64 (A-Z, a-z, 0-9, "+", "/", "=" padding): the one encoder and decoder of the program.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mirel_platform {

// Padded to a multiple of four characters, no line breaks.
std::string base64_encode(std::span<const uint8_t> bytes);

// The bytes of a padded text; the characters of `skipped` may stand anywhere and are passed over.
// None when anything else is off: another character, a missing or misplaced "=", or leftover bits
// that are not zero.
std::optional<std::vector<uint8_t>> base64_decode(std::string_view text, std::string_view skipped = {});

}  // namespace mirel_platform
