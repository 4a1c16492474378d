#pragma once
// Pictures handed to the page inline.

#include <cstdint>
#include <span>
#include <string>

namespace mirel_encode {

// Standard base64 (A-Z, a-z, 0-9, "+", "/"), "=" padded, no line breaks.
std::string base64_encode(std::span<const uint8_t> bytes);

// "data:image/png;base64," followed by the bytes in base64.
std::string png_data_url(std::span<const uint8_t> png);

}  // namespace mirel_encode
