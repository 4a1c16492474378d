#include "yuv_convert.h"

#include <cstddef>

#include "yuv_coefficients.h"
#include "yuv_convert_avx2.h"

namespace tarno_lib::mp4 {

bool yuv::has_avx2() {
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
}

namespace {

using namespace yuv;

template <bool Interleaved>
void convert(const RgbaView& src, uint8_t* y, int y_stride, uint8_t* u, int u_stride, uint8_t* v, int v_stride,
             Simd simd) {
  const bool fast = simd == Simd::Auto && has_avx2();
  for (uint32_t row = 0; row < src.height; row += 2) {
    // An odd last row pairs with itself.
    const bool pair = row + 1 < src.height;
    const uint8_t* top = src.pixels + static_cast<size_t>(row) * src.stride;
    const uint8_t* bottom = pair ? top + src.stride : top;
    uint8_t* y_top = y + static_cast<ptrdiff_t>(row) * y_stride;
    uint8_t* y_bottom = pair ? y_top + y_stride : y_top;
    uint8_t* u_row = u + static_cast<ptrdiff_t>(row / 2) * u_stride;
    uint8_t* v_row = v + static_cast<ptrdiff_t>(row / 2) * v_stride;
    uint32_t done = 0;
    if (fast) {
      done = Interleaved ? nv12_avx2(top, bottom, src.width, y_top, y_bottom, u_row)
                         : i420_avx2(top, bottom, src.width, y_top, y_bottom, u_row, v_row);
    }
    for (uint32_t x = done; x < src.width; ++x) {
      const uint8_t* a = top + x * 4;
      const uint8_t* b = bottom + x * 4;
      y_top[x] = luma(a[0], a[1], a[2]);
      y_bottom[x] = luma(b[0], b[1], b[2]);
    }
    for (uint32_t x = done / 2; x < src.width / 2; ++x) {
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

void rgba_to_i420(const RgbaView& src, uint8_t* y, int y_stride, uint8_t* u, int u_stride, uint8_t* v, int v_stride,
                  Simd simd) {
  convert<false>(src, y, y_stride, u, u_stride, v, v_stride, simd);
}

void rgba_to_nv12(const RgbaView& src, uint8_t* y, int y_stride, uint8_t* uv, int uv_stride, Simd simd) {
  convert<true>(src, y, y_stride, uv, uv_stride, uv, uv_stride, simd);
}

Yuv rgb_to_yuv(uint8_t r, uint8_t g, uint8_t b) {
  return {luma(r, g, b), chroma(kUR, kUG, kUB, 4 * r, 4 * g, 4 * b), chroma(kVR, kVG, kVB, 4 * r, 4 * g, 4 * b)};
}

}  // namespace tarno_lib::mp4
