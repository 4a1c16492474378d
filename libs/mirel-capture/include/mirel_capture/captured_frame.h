#pragma once

#include <cstdint>
#include <vector>

namespace mirel_capture {

// One captured picture, moved through the frame channel; the consumer owns it.
struct CapturedFrame {
  // 8-bit BGRA, rows top to bottom, tightly packed (stride = width × 4), exactly width × height × 4
  // bytes; the alpha bytes are those of the captured image.
  std::vector<uint8_t> pixels;
  // Capture time in performance-counter ticks.
  int64_t timestamp = 0;
  uint32_t width = 0;   // at least 1
  uint32_t height = 0;  // at least 1
};

}  // namespace mirel_capture
