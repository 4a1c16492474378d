#pragma once
// The performance counter: CLOCK_MONOTONIC in nanoseconds. Capture data, frame indexes and pause
// intervals hold these ticks; conversions go through 128-bit intermediates because 64 bits overflow
// after about 15 minutes of ticks times 10^7 at this frequency.

#include <cstdint>

namespace mirel_platform::perf_counter {

inline constexpr int64_t kFrequency = 1'000'000'000;

// Current tick count. Never goes backwards; unrelated to wall time.
int64_t now_ticks();

// Ticks per second of now_ticks().
constexpr int64_t frequency() { return kFrequency; }

// ticks × 10^7 / freq, rounded toward zero (media samples use 100-ns units).
constexpr int64_t ticks_to_100ns(int64_t ticks, int64_t freq) {
  if (freq <= 0) return 0;
  return static_cast<int64_t>(static_cast<__int128>(ticks) * 10'000'000 / freq);
}

// ticks × 10^9 / freq, rounded toward zero (preview frames carry nanoseconds).
constexpr int64_t ticks_to_ns(int64_t ticks, int64_t freq) {
  if (freq <= 0) return 0;
  return static_cast<int64_t>(static_cast<__int128>(ticks) * 1'000'000'000 / freq);
}

// Inverse of ticks_to_100ns.
constexpr int64_t hns_to_ticks(int64_t hns, int64_t freq) {
  return static_cast<int64_t>(static_cast<__int128>(hns) * freq / 10'000'000);
}

// Seconds as f64: whole seconds and the remainder are converted apart so no precision is lost to a
// large tick count.
constexpr double ticks_to_seconds(int64_t ticks, int64_t freq) {
  if (freq <= 0) return 0.0;
  const int64_t whole = ticks / freq;
  const int64_t rest = ticks % freq;
  return static_cast<double>(whole) + static_cast<double>(rest) / static_cast<double>(freq);
}

}  // namespace mirel_platform::perf_counter
