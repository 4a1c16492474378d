#pragma once
// One row pair of the RGBA to YUV conversion on AVX2, sixteen pixels at a time: answers how many
// pixels it converted (a multiple of 16); the caller converts the rest. Call only where has_avx2().

#include <cstdint>

namespace tarno_lib::mp4::yuv {

bool has_avx2();
uint32_t i420_avx2(const uint8_t* top, const uint8_t* bottom, uint32_t width, uint8_t* y_top, uint8_t* y_bottom,
                   uint8_t* u_row, uint8_t* v_row);
uint32_t nv12_avx2(const uint8_t* top, const uint8_t* bottom, uint32_t width, uint8_t* y_top, uint8_t* y_bottom,
                   uint8_t* uv_row);

}  // namespace tarno_lib::mp4::yuv
