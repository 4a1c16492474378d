#pragma once
// Conversions between float levels and 16-bit samples shared by the audio code.

#include <cmath>
#include <cstdint>
#include <limits>

namespace mirel_audio {

// A level in -1..1 (clamped) as a 16-bit sample: × 32767, rounded half away from zero.
inline int16_t level_to_pcm16(double level) {
  if (std::isnan(level)) level = 0.0;
  if (level > 1.0) level = 1.0;
  if (level < -1.0) level = -1.0;
  double v = std::round(level * 32767.0);
  if (v > 32767.0) v = 32767.0;
  if (v < -32768.0) v = -32768.0;
  return static_cast<int16_t>(v);
}

// A value in 16-bit units, rounded half away from zero and clamped to the i16 range.
inline int16_t round_to_pcm16(double value) {
  if (std::isnan(value)) return 0;
  double v = std::round(value);
  if (v > 32767.0) return 32767;
  if (v < -32768.0) return -32768;
  return static_cast<int16_t>(v);
}

// Rounds half away from zero to u64; negatives and NaN become 0, huge values saturate.
inline uint64_t round_to_u64(double value) {
  if (!(value > 0.0)) return 0;
  double r = std::round(value);
  if (r >= 18446744073709551616.0) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(r);
}

}  // namespace mirel_audio
