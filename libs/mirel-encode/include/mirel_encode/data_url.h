#pragma once
// Pictures handed to the page inline.

#include <cstdint>
#include <span>
#include <string>

namespace mirel_encode {

// "data:image/png;base64," followed by the bytes in base64.
std::string png_data_url(std::span<const uint8_t> png);

}  // namespace mirel_encode
