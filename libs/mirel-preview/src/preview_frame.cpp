#include "mirel_preview/preview_frame.h"

#include <cmath>
#include <cstring>

namespace mirel_preview {

namespace {

void put_u32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

void put_u64(uint8_t* at, uint64_t v) {
  for (int i = 0; i < 8; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint64_t get_le(const uint8_t* at, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | at[i];
  return v;
}

}  // namespace

std::vector<uint8_t> preview_frame_buffer(uint32_t width, uint32_t height, uint64_t time_ns) {
  const size_t pixel_bytes = size_t{width} * height * 4;
  std::vector<uint8_t> frame(pixel_bytes + kTrailerBytes);
  uint8_t* trailer = frame.data() + pixel_bytes;
  put_u32(trailer, width * 4);
  put_u32(trailer + 4, height);
  put_u32(trailer + 8, width);
  put_u32(trailer + 12, 0);
  put_u64(trailer + 16, time_ns);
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
  view.bytes_per_row = static_cast<uint32_t>(get_le(trailer, 4));
  view.height = static_cast<uint32_t>(get_le(trailer + 4, 4));
  view.width = static_cast<uint32_t>(get_le(trailer + 8, 4));
  view.reserved = static_cast<uint32_t>(get_le(trailer + 12, 4));
  view.time_ns = get_le(trailer + 16, 8);
  const uint64_t pixel_bytes = uint64_t{view.bytes_per_row} * view.height;
  if (pixel_bytes != message.size() - kTrailerBytes) return std::nullopt;
  view.pixels = message.first(static_cast<size_t>(pixel_bytes));
  return view;
}

}  // namespace mirel_preview
