#include "mirel_capture/pointer_shape.h"

#include <algorithm>

namespace mirel_capture {

void draw_pointer_shape(uint8_t* pixels, uint32_t frame_width, uint32_t frame_height, int32_t x, int32_t y,
                        const PointerShape& shape) {
  const bool mono = shape.kind == PointerKind::Monochrome;
  const uint32_t rows = mono ? shape.height / 2 : shape.height;
  if (rows == 0 || shape.width == 0) return;
  const size_t size = shape.bytes.size();
  const uint8_t* src = shape.bytes.data();
  for (uint32_t r = 0; r < rows; ++r) {
    const int64_t ty = int64_t{y} + r;
    if (ty < 0 || ty >= frame_height) continue;
    for (uint32_t c = 0; c < shape.width; ++c) {
      const int64_t tx = int64_t{x} + c;
      if (tx < 0 || tx >= frame_width) continue;
      uint8_t* px = pixels + (static_cast<size_t>(ty) * frame_width + static_cast<size_t>(tx)) * 4;
      if (mono) {
        const size_t and_at = size_t{r} * shape.pitch + c / 8;
        const size_t xor_at = size_t{shape.height / 2 + r} * shape.pitch + c / 8;
        if (and_at >= size || xor_at >= size) continue;
        const int bit = 7 - static_cast<int>(c % 8);
        const bool and_bit = (src[and_at] >> bit) & 1;
        const bool xor_bit = (src[xor_at] >> bit) & 1;
        for (int k = 0; k < 3; ++k) {
          if (and_bit) {
            if (xor_bit) px[k] ^= 0xFF;
          } else {
            px[k] = xor_bit ? 0xFF : 0x00;
          }
        }
        continue;
      }
      const size_t at = size_t{r} * shape.pitch + size_t{c} * 4;
      if (at + 4 > size) continue;
      const uint8_t* s = src + at;
      const uint32_t a = s[3];
      for (int k = 0; k < 3; ++k) {
        if (shape.kind == PointerKind::Colour) {
          px[k] = static_cast<uint8_t>((s[k] * a + px[k] * (255 - a) + 127) / 255);
        } else if (a == 0) {
          px[k] = s[k];
        } else {
          px[k] ^= s[k];
        }
      }
    }
  }
}

PointerShape pointer_shape_from_premultiplied_argb(const uint32_t* argb, uint32_t width, uint32_t height) {
  PointerShape shape;
  shape.width = width;
  shape.height = height;
  shape.pitch = width * 4;
  shape.kind = PointerKind::Colour;
  shape.bytes.resize(size_t{width} * height * 4);
  for (size_t i = 0; i < size_t{width} * height; ++i) {
    const uint32_t p = argb[i];
    const uint32_t a = p >> 24;
    uint8_t* out = shape.bytes.data() + i * 4;
    for (int k = 0; k < 3; ++k) {
      const uint32_t premultiplied = (p >> (8 * k)) & 0xFF;
      out[k] = a == 0 ? 0 : static_cast<uint8_t>(std::min<uint32_t>(255, (premultiplied * 255 + a / 2) / a));
    }
    out[3] = static_cast<uint8_t>(a);
  }
  return shape;
}

}  // namespace mirel_capture
