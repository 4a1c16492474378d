#pragma once
// `PreviewFrame`, the one message of the preview socket: width × height RGBA pixels, top row first,
// rows packed, then a 24-byte little-endian trailer: u32 bytes per row (width × 4), u32 height,
// u32 width, u32 composed size, u64 time in nanoseconds (0 for live pictures).
//
// The composed size is 0 for a picture at its own size (every live picture). A seek frame drawn
// smaller than its take's composed size, to fit the editor's stage, names that size there: width in
// the high 16 bits, height in the low 16.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace mirel_preview {

inline constexpr size_t kTrailerBytes = 24;

// A message of the given size with its trailer written and its pixels zero, for a producer that
// renders straight into the first width × height × 4 bytes.
std::vector<uint8_t> preview_frame_buffer(uint32_t width, uint32_t height, uint64_t time_ns);

// Writes the trailer into the last 24 bytes of a buffer of width × height × 4 + 24 bytes.
void write_trailer(std::vector<uint8_t>& frame, uint32_t width, uint32_t height, uint64_t time_ns,
                   uint32_t composed = 0);

// The trailer's word for a picture drawn at width × height standing for a composed size: 0 when the
// sizes are the same (or the composed one does not fit 16 bits a side).
uint32_t composed_size_word(uint32_t width, uint32_t height, uint32_t composed_width, uint32_t composed_height);

// A message holding a copy of packed RGBA pixels (width × height × 4 bytes).
std::vector<uint8_t> make_preview_frame(std::span<const uint8_t> rgba, uint32_t width, uint32_t height,
                                        uint64_t time_ns);

// Seconds to the trailer's nanoseconds: truncated toward zero; negative or NaN gives 0, 2^64 or more
// gives 2^64 - 1.
uint64_t seek_time_ns(double seconds);

// A received message taken apart; none when it is shorter than the trailer or its pixel block does not
// match the trailer's size.
struct PreviewFrameView {
  uint32_t bytes_per_row = 0;
  uint32_t height = 0;
  uint32_t width = 0;
  uint32_t composed = 0;
  uint64_t time_ns = 0;
  std::span<const uint8_t> pixels;
};
std::optional<PreviewFrameView> read_preview_frame(std::span<const uint8_t> message);

}  // namespace mirel_preview
