#pragma once
// Reading the frames of a running capture in the integration tests.

#include <chrono>
#include <cstdint>
#include <optional>

#include "mirel_capture/screen_capture.h"

namespace mirel_capture::testing {

inline uint32_t rgb_at(const CapturedFrame& f, uint32_t x, uint32_t y) {
  const uint8_t* p = f.pixels.data() + (size_t{y} * f.width + x) * 4;
  return (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
}

// Takes frames until one satisfies pred or the time is up.
template <class Pred>
std::optional<CapturedFrame> frame_where(ScreenCapture& capture, Pred pred, int timeout_ms = 3000) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < until) {
    auto frame = capture.frames.recv_timeout(100);
    if (frame && pred(*frame)) return std::move(*frame);
  }
  return std::nullopt;
}

}  // namespace mirel_capture::testing
