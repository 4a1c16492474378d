#include "mirel_preview/preview_frame.h"

#include <cmath>
#include <cstring>

#include "mirel_platform/little_endian.h"

namespace mirel_preview {

namespace le = mirel_platform::le;

void write_trailer(std::vector<uint8_t>& frame, uint32_t width, uint32_t height, uint64_t time_ns, uint32_t composed) {
  uint8_t* trailer = frame.data() + frame.size() - kTrailerBytes;
  le::put<uint32_t>(trailer, width * 4);
  le::put<uint32_t>(trailer + 4, height);
  le::put<uint32_t>(trailer + 8, width);
  le::put<uint32_t>(trailer + 12, composed);
  le::put<uint64_t>(trailer + 16, time_ns);
}

uint32_t composed_size_word(uint32_t width, uint32_t height, uint32_t composed_width, uint32_t composed_height) {
  if (width == composed_width && height == composed_height) return 0;
  if (composed_width == 0 || composed_height == 0 || composed_width > 0xFFFF || composed_height > 0xFFFF) return 0;
  return composed_width << 16 | composed_height;
}

std::vector<uint8_t> preview_frame_buffer(uint32_t width, uint32_t height, uint64_t time_ns) {
  std::vector<uint8_t> frame(size_t{width} * height * 4 + kTrailerBytes);
  write_trailer(frame, width, height, time_ns);
  return frame;
}

std::vector<uint8_t> make_preview_frame(std::span<const uint8_t> rgba, uint32_t width, uint32_t height,
                                        uint64_t time_ns) {
  std::vector<uint8_t> frame = preview_frame_buffer(width, height, time_ns);
  const size_t pixel_bytes = frame.size() - kTrailerBytes;
  std::memcpy(frame.data(), rgba.data(), std::min(pixel_bytes, rgba.size()));
  return frame;
}

uint64_t seek_time_ns(double seconds) {
  const double ns = seconds * 1'000'000'000.0;
  if (std::isnan(ns) || ns <= 0.0) return 0;
  if (ns >= 18446744073709551616.0) return UINT64_MAX;
  return static_cast<uint64_t>(ns);
}

std::optional<PreviewFrameView> read_preview_frame(std::span<const uint8_t> message) {
  if (message.size() < kTrailerBytes) return std::nullopt;
  const uint8_t* trailer = message.data() + message.size() - kTrailerBytes;
  PreviewFrameView view;
  view.bytes_per_row = le::get<uint32_t>(trailer);
  view.height = le::get<uint32_t>(trailer + 4);
  view.width = le::get<uint32_t>(trailer + 8);
  view.composed = le::get<uint32_t>(trailer + 12);
  view.time_ns = le::get<uint64_t>(trailer + 16);
  const uint64_t pixel_bytes = uint64_t{view.bytes_per_row} * view.height;
  if (pixel_bytes != message.size() - kTrailerBytes) return std::nullopt;
  view.pixels = message.first(static_cast<size_t>(pixel_bytes));
  return view;
}

}  // namespace mirel_preview
