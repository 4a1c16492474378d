#include "tarno_lib/frame_store/frame_format.h"

#include <algorithm>

#include "mirel_platform/little_endian.h"

namespace tarno_lib::frame_store {

using mirel_platform::le::get;
using mirel_platform::le::put;

EntryBytes encode_entry(const FrameIndexEntry& entry) {
  EntryBytes bytes{};
  put<int64_t>(&bytes[0], entry.timestamp);
  put<uint32_t>(&bytes[8], entry.width);
  put<uint32_t>(&bytes[12], entry.height);
  put<uint64_t>(&bytes[16], entry.offset);
  put<uint32_t>(&bytes[24], (static_cast<uint32_t>(entry.kind & 7) << 29) | (entry.length & (kPayloadLimit - 1)));
  return bytes;
}

FrameIndexEntry decode_entry(std::span<const uint8_t, kEntrySize> bytes) {
  FrameIndexEntry entry;
  entry.timestamp = get<int64_t>(&bytes[0]);
  entry.width = get<uint32_t>(&bytes[8]);
  entry.height = get<uint32_t>(&bytes[12]);
  entry.offset = get<uint64_t>(&bytes[16]);
  const uint32_t last = get<uint32_t>(&bytes[24]);
  entry.kind = static_cast<uint8_t>(last >> 29);
  entry.length = last & (kPayloadLimit - 1);
  return entry;
}

std::optional<size_t> picture_bytes(uint32_t width, uint32_t height) {
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return std::nullopt;
  // Both sides are at most 2^14, so the product fits 64 bits with room to spare.
  return static_cast<size_t>(static_cast<uint64_t>(width) * height * 4);
}

uint32_t band_count(uint32_t height) { return height < 96 ? 1 : std::min(height / 96, kMaxBands); }

BandSplit split_bands(uint32_t width, uint32_t height) {
  BandSplit split;
  split.count = band_count(height);
  const uint64_t row_bytes = static_cast<uint64_t>(width) * 4;
  for (uint32_t i = 0; i < split.count; ++i) {
    const uint64_t first_row = static_cast<uint64_t>(i) * height / split.count;
    const uint64_t end_row = static_cast<uint64_t>(i + 1) * height / split.count;
    split.bands[i] = {static_cast<size_t>(first_row * row_bytes), static_cast<size_t>(end_row * row_bytes)};
  }
  return split;
}

}  // namespace tarno_lib::frame_store
