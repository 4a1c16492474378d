#pragma once
// The band codec both sides of the store share: every band of a picture is one LZ4 block, and the
// bands of one picture are compressed and decompressed in parallel on the frame-encoder pool.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "mirel_platform/result.h"
#include "tarno_lib/frame_store/frame_format.h"

namespace tarno_lib::frame_store {

enum class BandMode { key, delta };

// The band encoder's output, kept by its owner and reused from frame to frame so that no buffer is
// allocated again: block i is the first sizes[i] bytes of blocks[i].
struct EncodedBands {
  uint32_t count = 0;
  std::array<std::vector<uint8_t>, kMaxBands> blocks;
  std::array<size_t, kMaxBands> sizes{};

  std::span<const uint8_t> block(size_t i) const { return {blocks[i].data(), sizes[i]}; }
  // 1 + 4n + the block sizes: the length of the FramePayload these bands make.
  uint64_t payload_size() const;
  // The band count byte and the n sizes, u32 little-endian.
  std::vector<uint8_t> payload_header() const;
  // The whole FramePayload in one buffer.
  std::vector<uint8_t> payload() const;
};

// Compresses every band of the picture as one LZ4 block. With a reference picture (same size) each
// band is XORed with it first; an empty reference means a key. Blocks until every band is done.
void encode_bands_parallel(std::span<const uint8_t> picture, const BandSplit& split, std::span<const uint8_t> reference,
                           EncodedBands& out);

// Decodes one block per band into the picture. A key block must fill its band exactly; a delta block
// is decompressed into scratch and XORed with the reference: `from` when given (as large as the
// picture), else the picture itself, which then already holds it. The XOR undoes itself, so a delta
// applied to its own picture gives back the picture before it (apart from alpha, which opaque sets).
// After a failure the picture's content is unspecified.
// With opaque, every alpha byte of the decoded picture is set to 255 as its band is decoded.
mirel_platform::Status decode_bands_parallel(std::span<uint8_t> picture, const BandSplit& split,
                                             std::span<const std::span<const uint8_t>> blocks, BandMode mode,
                                             bool opaque = false, std::span<const uint8_t> from = {});

// Checks a FramePayload against the band count of the height, then decodes its bands into the
// output, which must hold exactly width × height × 4 bytes (for a delta without `from`: the
// reference picture).
mirel_platform::Status decode_payload(std::span<const uint8_t> payload, uint32_t width, uint32_t height,
                                      std::span<uint8_t> output, BandMode mode, bool opaque = false,
                                      std::span<const uint8_t> from = {});

// Sets every alpha byte of BGRA pixels to 255.
void set_opaque(std::span<uint8_t> bgra);

// Workers of the frame-encoder pool for a machine with this many logical processors:
// half of them, at least 2 and at most 6.
unsigned frame_encoder_thread_count(unsigned logical_processors);

// Sets the pool's worker count in place of the processor rule (benchmarks measure fixed counts).
// Takes effect only before the pool's first use; answers whether it did.
bool set_frame_encoder_threads(unsigned count);

}  // namespace tarno_lib::frame_store
