#pragma once
// Reading the frames of a running capture in the integration tests.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>

#include "mirel_capture/screen_capture.h"

namespace mirel_capture::testing {

inline uint32_t rgb_at(const CapturedFrame& f, uint32_t x, uint32_t y) {
  const uint8_t* p = f.pixels.data() + (size_t{y} * f.width + x) * 4;
  return (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
}

// The next picture within timeout_ms, passing over the unchanged entries of still slots.
inline std::optional<CapturedFrame> next_picture(ScreenCapture& capture, int timeout_ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (auto now = std::chrono::steady_clock::now(); now < until; now = std::chrono::steady_clock::now()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
    auto frame = capture.frames.recv_timeout(std::max<int64_t>(left, 1));
    if (frame && !frame->unchanged) return std::move(*frame);
  }
  return std::nullopt;
}

// Takes pictures until one satisfies pred or the time is up.
template <class Pred>
std::optional<CapturedFrame> frame_where(ScreenCapture& capture, Pred pred, int timeout_ms = 3000) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < until) {
    auto frame = capture.frames.recv_timeout(100);
    if (frame && !frame->unchanged && pred(*frame)) return std::move(*frame);
  }
  return std::nullopt;
}

}  // namespace mirel_capture::testing
