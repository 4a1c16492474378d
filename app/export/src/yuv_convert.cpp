#include "yuv_convert.h"

#include <cstddef>

namespace tarno_lib::mp4 {
namespace {

// BT.709: Kr 0.2126, Kb 0.0722; luma scaled by 219/255, chroma by 224/255, 16.16 fixed point.
constexpr double kKr = 0.2126;
constexpr double kKb = 0.0722;
constexpr double kKg = 1.0 - kKr - kKb;
constexpr double kYScale = 219.0 / 255.0;
constexpr double kCScale = 224.0 / 255.0;

constexpr int32_t fixed(double v) { return static_cast<int32_t>(v * 65536.0 + (v < 0 ? -0.5 : 0.5)); }

constexpr int32_t kYR = fixed(kKr * kYScale);
constexpr int32_t kYG = fixed(kKg * kYScale);
constexpr int32_t kYB = fixed(kKb * kYScale);
constexpr int32_t kUR = fixed(-kKr / (2 * (1 - kKb)) * kCScale);
constexpr int32_t kUG = fixed(-kKg / (2 * (1 - kKb)) * kCScale);
constexpr int32_t kUB = fixed(0.5 * kCScale);
constexpr int32_t kVR = fixed(0.5 * kCScale);
constexpr int32_t kVG = fixed(-kKg / (2 * (1 - kKr)) * kCScale);
constexpr int32_t kVB = fixed(-kKb / (2 * (1 - kKr)) * kCScale);

inline uint8_t luma(int32_t r, int32_t g, int32_t b) {
  return static_cast<uint8_t>((kYR * r + kYG * g + kYB * b + (16 << 16) + (1 << 15)) >> 16);
}

// Chroma of a 2x2 block from the sums of its four pixels' components (0..1020).
inline uint8_t chroma(int32_t cr, int32_t cg, int32_t cb, int32_t r4, int32_t g4, int32_t b4) {
  return static_cast<uint8_t>((cr * r4 + cg * g4 + cb * b4 + (128 << 18) + (1 << 17)) >> 18);
}

template <bool Interleaved>
void convert(const RgbaView& src, uint8_t* y, int y_stride, uint8_t* u, int u_stride, uint8_t* v, int v_stride) {
  for (uint32_t row = 0; row < src.height; row += 2) {
    // An odd last row pairs with itself.
    const bool pair = row + 1 < src.height;
    const uint8_t* top = src.pixels + static_cast<size_t>(row) * src.stride;
    const uint8_t* bottom = pair ? top + src.stride : top;
    uint8_t* y_top = y + static_cast<ptrdiff_t>(row) * y_stride;
    uint8_t* y_bottom = pair ? y_top + y_stride : y_top;
    uint8_t* u_row = u + static_cast<ptrdiff_t>(row / 2) * u_stride;
    uint8_t* v_row = v + static_cast<ptrdiff_t>(row / 2) * v_stride;
    for (uint32_t x = 0; x < src.width; ++x) {
      const uint8_t* a = top + x * 4;
      const uint8_t* b = bottom + x * 4;
      y_top[x] = luma(a[0], a[1], a[2]);
      y_bottom[x] = luma(b[0], b[1], b[2]);
    }
    for (uint32_t x = 0; x < src.width / 2; ++x) {
      const uint8_t* a = top + x * 8;
      const uint8_t* b = bottom + x * 8;
      const int32_t r4 = a[0] + a[4] + b[0] + b[4];
      const int32_t g4 = a[1] + a[5] + b[1] + b[5];
      const int32_t b4 = a[2] + a[6] + b[2] + b[6];
      if constexpr (Interleaved) {
        u_row[2 * x] = chroma(kUR, kUG, kUB, r4, g4, b4);
        u_row[2 * x + 1] = chroma(kVR, kVG, kVB, r4, g4, b4);
      } else {
        u_row[x] = chroma(kUR, kUG, kUB, r4, g4, b4);
        v_row[x] = chroma(kVR, kVG, kVB, r4, g4, b4);
      }
    }
  }
}

}  // namespace

void rgba_to_i420(const RgbaView& src, uint8_t* y, int y_stride, uint8_t* u, int u_stride, uint8_t* v, int v_stride) {
  convert<false>(src, y, y_stride, u, u_stride, v, v_stride);
}

void rgba_to_nv12(const RgbaView& src, uint8_t* y, int y_stride, uint8_t* uv, int uv_stride) {
  convert<true>(src, y, y_stride, uv, uv_stride, uv, uv_stride);
}

Yuv rgb_to_yuv(uint8_t r, uint8_t g, uint8_t b) {
  return {luma(r, g, b), chroma(kUR, kUG, kUB, 4 * r, 4 * g, 4 * b), chroma(kVR, kVG, kVB, 4 * r, 4 * g, 4 * b)};
}

}  // namespace tarno_lib::mp4
