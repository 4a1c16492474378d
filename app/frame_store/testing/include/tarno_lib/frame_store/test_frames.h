#pragma once
// Pictures for frame-store tests: a smooth pattern that compresses, with a small changing patch.

#include <cstdint>
#include <filesystem>
#include <random>
#include <set>
#include <vector>

#include "mirel_capture/captured_frame.h"
#include "mirel_testing/support.h"
#include "tarno_lib/frame_store/frame_format.h"

namespace tarno_lib::frame_store::testing {

// Opaque black, as the store reads every picture back.
inline mirel_capture::CapturedFrame blank_frame(uint32_t width, uint32_t height, int64_t t) {
  std::vector<uint8_t> pixels(size_t{width} * height * 4);
  for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
  return {std::move(pixels), t, width, height};
}

inline mirel_capture::CapturedFrame pattern_frame(uint32_t width, uint32_t height, uint32_t change, int64_t t) {
  mirel_capture::CapturedFrame frame = blank_frame(width, height, t);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* p = &frame.pixels[(size_t{y} * width + x) * 4];
      p[0] = static_cast<uint8_t>(x / 16 * 40);
      p[1] = static_cast<uint8_t>(y / 16 * 30);
      p[2] = static_cast<uint8_t>((x / 32 + y / 32) * 20);
      p[3] = 255;
    }
  }
  // A patch whose place and colour depend on `change`.
  for (uint32_t y = 0; y < std::min(height, 4u); ++y) {
    for (uint32_t x = 0; x < std::min(width, 4u); ++x) {
      const uint32_t px = (x + change * 3) % width;
      const uint32_t py = (y + change) % height;
      uint8_t* p = &frame.pixels[(size_t{py} * width + px) * 4];
      p[0] = static_cast<uint8_t>(change * 37);
      p[1] = static_cast<uint8_t>(change * 11 + 1);
    }
  }
  return frame;
}

// Random bytes: never compresses, so it is stored raw.
inline mirel_capture::CapturedFrame noise_frame(uint32_t width, uint32_t height, uint32_t seed, int64_t t) {
  mirel_capture::CapturedFrame frame = blank_frame(width, height, t);
  std::mt19937 random(seed);
  for (auto& byte : frame.pixels) byte = static_cast<uint8_t>(random());
  for (size_t i = 3; i < frame.pixels.size(); i += 4) frame.pixels[i] = 255;
  return frame;
}

inline std::vector<FrameIndexEntry> read_index(const std::filesystem::path& dir) {
  const std::string bytes = mirel_testing::read_file(dir / "index.bin");
  std::vector<FrameIndexEntry> entries;
  for (size_t at = 0; at + kEntrySize <= bytes.size(); at += kEntrySize) {
    std::array<uint8_t, kEntrySize> record;
    std::copy_n(bytes.begin() + static_cast<ptrdiff_t>(at), kEntrySize, record.begin());
    entries.push_back(decode_entry(record));
  }
  return entries;
}

}  // namespace tarno_lib::frame_store::testing
