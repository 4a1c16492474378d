#pragma once
// The fixed-point BT.709 coefficients and the one-pixel formulas of the RGBA to YUV conversion, shared
// by its plain and vector code.

#include <cstdint>

namespace tarno_lib::mp4::yuv {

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

}  // namespace tarno_lib::mp4::yuv
