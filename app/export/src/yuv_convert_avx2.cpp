// The vector path of the RGBA to YUV conversion, built for AVX2 and used only where the processor has it.
#include <immintrin.h>

#include <cstddef>

#include "yuv_coefficients.h"
#include "yuv_convert_avx2.h"

namespace tarno_lib::mp4::yuv {
namespace {

template <bool Interleaved>
uint32_t convert_16(const uint8_t* top, const uint8_t* bottom, uint32_t width, uint8_t* y_top, uint8_t* y_bottom,
                    uint8_t* u_row, uint8_t* v_row) {
  const __m256i byte = _mm256_set1_epi32(0xFF);
  const auto channels = [&](const uint8_t* p, __m256i& r, __m256i& g, __m256i& b) {
    const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    r = _mm256_and_si256(px, byte);
    g = _mm256_and_si256(_mm256_srli_epi32(px, 8), byte);
    b = _mm256_and_si256(_mm256_srli_epi32(px, 16), byte);
  };
  const auto weigh = [](__m256i r, __m256i g, __m256i b, int32_t cr, int32_t cg, int32_t cb, int32_t bias, int shift) {
    __m256i sum =
        _mm256_add_epi32(_mm256_mullo_epi32(r, _mm256_set1_epi32(cr)), _mm256_mullo_epi32(g, _mm256_set1_epi32(cg)));
    sum = _mm256_add_epi32(sum, _mm256_mullo_epi32(b, _mm256_set1_epi32(cb)));
    return _mm256_srai_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32(bias)), shift);
  };
  // Eight 32-bit values (0..255) in order to eight bytes.
  const auto store8 = [](__m256i v, uint8_t* out) {
    const __m128i words = _mm_packus_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(words, words));
  };
  constexpr int32_t kLumaBias = (16 << 16) + (1 << 15);
  constexpr int32_t kChromaBias = (128 << 18) + (1 << 17);
  uint32_t x = 0;
  for (; x + 16 <= width; x += 16) {
    __m256i r[4], g[4], b[4];  // top 0-7, top 8-15, bottom 0-7, bottom 8-15
    channels(top + x * 4, r[0], g[0], b[0]);
    channels(top + x * 4 + 32, r[1], g[1], b[1]);
    channels(bottom + x * 4, r[2], g[2], b[2]);
    channels(bottom + x * 4 + 32, r[3], g[3], b[3]);
    for (int k = 0; k < 4; ++k) {
      uint8_t* out = (k < 2 ? y_top : y_bottom) + x + (k % 2) * 8;
      store8(weigh(r[k], g[k], b[k], kYR, kYG, kYB, kLumaBias, 16), out);
    }
    // The sums of each 2x2 block: rows added, then neighbouring columns, back in column order.
    const auto blocks = [](__m256i t0, __m256i t1, __m256i b0, __m256i b1) {
      const __m256i pairs = _mm256_hadd_epi32(_mm256_add_epi32(t0, b0), _mm256_add_epi32(t1, b1));
      return _mm256_permute4x64_epi64(pairs, 0xD8);
    };
    const __m256i r4 = blocks(r[0], r[1], r[2], r[3]);
    const __m256i g4 = blocks(g[0], g[1], g[2], g[3]);
    const __m256i b4 = blocks(b[0], b[1], b[2], b[3]);
    const __m256i cu = weigh(r4, g4, b4, kUR, kUG, kUB, kChromaBias, 18);
    const __m256i cv = weigh(r4, g4, b4, kVR, kVG, kVB, kChromaBias, 18);
    if constexpr (Interleaved) {
      // U and V alternate: 32-bit lanes u0 v0 u1 v1 ...
      const __m256i lo = _mm256_unpacklo_epi32(cu, cv);
      const __m256i hi = _mm256_unpackhi_epi32(cu, cv);
      store8(_mm256_permute2x128_si256(lo, hi, 0x20), u_row + x);
      store8(_mm256_permute2x128_si256(lo, hi, 0x31), u_row + x + 8);
    } else {
      store8(cu, u_row + x / 2);
      store8(cv, v_row + x / 2);
    }
  }
  return x;
}

}  // namespace

uint32_t i420_avx2(const uint8_t* top, const uint8_t* bottom, uint32_t width, uint8_t* y_top, uint8_t* y_bottom,
                   uint8_t* u_row, uint8_t* v_row) {
  return convert_16<false>(top, bottom, width, y_top, y_bottom, u_row, v_row);
}

uint32_t nv12_avx2(const uint8_t* top, const uint8_t* bottom, uint32_t width, uint8_t* y_top, uint8_t* y_bottom,
                   uint8_t* uv_row) {
  return convert_16<true>(top, bottom, width, y_top, y_bottom, uv_row, uv_row);
}

}  // namespace tarno_lib::mp4::yuv
