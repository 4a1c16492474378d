#pragma once
// GIF's variable-length LZW coding of an index plane.

#include <cstdint>
#include <span>
#include <vector>

namespace mirel_encode {

// Appends the image data of a GIF image to `out`: the minimum code size byte, the codes packed
// least significant bit first in sub-blocks of at most 255 bytes, and the 0 terminator. Every
// index must be below 2^min_code_size (2..8).
void lzw_encode(std::span<const uint8_t> indices, int min_code_size, std::vector<uint8_t>& out);

}  // namespace mirel_encode
