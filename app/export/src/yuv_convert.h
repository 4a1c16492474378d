#pragma once
// RGBA to 4:2:0 BT.709 limited-range YUV (full-range RGB in): Y per pixel, chroma from the mean of
// each 2x2 block (centre siting). An odd last column or row is left out of the chroma. The vector
// path gives the same bytes as the plain one.

#include <cstdint>

namespace tarno_lib::mp4 {

struct RgbaView {
  const uint8_t* pixels;
  uint32_t stride;  // bytes between rows
  uint32_t width;
  uint32_t height;
};

// Whether the vector path may be used where the processor has it (Auto); Off for the plain code.
enum class Simd { Auto, Off };

// Planar Y, U, V (I420).
void rgba_to_i420(const RgbaView& src, uint8_t* y, int y_stride, uint8_t* u, int u_stride, uint8_t* v, int v_stride,
                  Simd simd = Simd::Auto);
// Planar Y and interleaved UV (NV12).
void rgba_to_nv12(const RgbaView& src, uint8_t* y, int y_stride, uint8_t* uv, int uv_stride, Simd simd = Simd::Auto);

// The three components of one pixel, for tests.
struct Yuv {
  uint8_t y, u, v;
};
Yuv rgb_to_yuv(uint8_t r, uint8_t g, uint8_t b);

}  // namespace tarno_lib::mp4
