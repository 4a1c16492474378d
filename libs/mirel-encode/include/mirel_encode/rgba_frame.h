#pragma once
// One finished picture of an export: 8-bit RGBA rows, top to bottom, each exactly width x 4 bytes.

#include <cstdint>
#include <vector>

namespace mirel_encode {

struct RgbaFrame {
  std::vector<uint8_t> pixels;
  uint32_t width = 0;
  uint32_t height = 0;
};

}  // namespace mirel_encode
