#pragma once
// The on-disk layout of a frame store: `index.bin` holds one 28-byte little-endian FrameIndexEntry per
// stored frame, `frames.raw` the payloads back to back. Compressed payloads are FramePayloads: a band
// count byte, one u32 compressed size per band, then one LZ4 block per band.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace tarno_lib::frame_store {

// Kind bits: bit 0 repeat, bit 1 delta, bit 2 compressed. The writer produces only the four values.
// Readers test the repeat bit first: an entry with both the repeat and the delta bit is a repeat.
namespace FrameKind {
inline constexpr uint8_t raw = 0;
inline constexpr uint8_t repeat = 1;
inline constexpr uint8_t key = 4;
inline constexpr uint8_t delta = 6;

inline constexpr bool is_self_contained(uint8_t kind) { return (kind & 3) == 0; }
inline constexpr bool is_repeat(uint8_t kind) { return (kind & 1) != 0; }
inline constexpr bool is_delta(uint8_t kind) { return (kind & 3) == 2; }
inline constexpr bool is_compressed(uint8_t kind) { return (kind & 4) != 0; }
}  // namespace FrameKind

inline constexpr size_t kEntrySize = 28;
// The length field has 29 bits: a payload must be shorter than this.
inline constexpr uint32_t kPayloadLimit = 1u << 29;
inline constexpr uint32_t kMaxBands = 16;
// Largest picture side either side accepts; 16384 × 16384 × 4 is 1 GiB.
inline constexpr uint32_t kMaxSide = 16384;

struct FrameIndexEntry {
  int64_t timestamp = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint64_t offset = 0;
  uint32_t length = 0;  // low 29 bits of the last field
  uint8_t kind = 0;     // high 3 bits of the last field

  // End of the payload in frames.raw; never overflows (offset < 2^64, length < 2^29 is checked by callers).
  bool payload_ends_within(uint64_t file_size) const { return offset <= file_size && length <= file_size - offset; }
};

using EntryBytes = std::array<uint8_t, kEntrySize>;

// The caller guarantees length < kPayloadLimit.
EntryBytes encode_entry(const FrameIndexEntry& entry);
FrameIndexEntry decode_entry(std::span<const uint8_t, kEntrySize> bytes);

// width × height × 4 when both sides are 1..kMaxSide, otherwise none.
std::optional<size_t> picture_bytes(uint32_t width, uint32_t height);

// n = 1 below 96 rows, else min(height / 96, 16).
uint32_t band_count(uint32_t height);

struct ByteRange {
  size_t begin = 0;
  size_t end = 0;
  size_t size() const { return end - begin; }
};

// Band i covers rows floor(i·h/n) .. floor((i+1)·h/n); the ranges are in bytes of the picture.
// The picture must have passed picture_bytes().
struct BandSplit {
  uint32_t count = 0;
  std::array<ByteRange, kMaxBands> bands{};
};
BandSplit split_bands(uint32_t width, uint32_t height);

}  // namespace tarno_lib::frame_store
