#pragma once
// The band codec both sides of the store share: every band of a picture is one LZ4 block, and the
// bands of one picture are compressed and decompressed in parallel on the frame-encoder pool.

#include <cstdint>
#include <span>
#include <vector>

#include "mirel_platform/result.h"
#include "tarno_lib/frame_store/frame_format.h"

namespace tarno_lib::frame_store {

enum class BandMode { key, delta };

// One compressed block per band, in band order. With a reference picture (same size as the
// picture) each band is XORed with it before compression; an empty reference means a key.
// Blocks until every band is done.
std::vector<std::vector<uint8_t>> encode_bands_parallel(std::span<const uint8_t> picture, const BandSplit& split,
                                                        std::span<const uint8_t> reference);

// Decodes one block per band into the picture. A key block must fill its band exactly; a delta block
// is decompressed into scratch and XORed into a picture that already holds the reference.
// After a failure the picture's content is unspecified.
mirel_platform::Status decode_bands_parallel(std::span<uint8_t> picture, const BandSplit& split,
                                             std::span<const std::span<const uint8_t>> blocks, BandMode mode);

// Checks a FramePayload against the band count of the height, then decodes its bands into the
// output, which must hold exactly width × height × 4 bytes (for a delta: the reference picture).
mirel_platform::Status decode_payload(std::span<const uint8_t> payload, uint32_t width, uint32_t height,
                                      std::span<uint8_t> output, BandMode mode);

// Workers of the frame-encoder pool for a machine with this many logical processors:
// half of them, at least 2 and at most 6.
unsigned frame_encoder_thread_count(unsigned logical_processors);

}  // namespace tarno_lib::frame_store
