#pragma once
// PNG pictures: 8-bit RGBA files built in memory, and files read back as RGBA.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "mirel_encode/encode_error.h"
#include "mirel_encode/rgba_frame.h"

namespace mirel_encode {

// The complete bytes of a PNG file of the frame: IHDR (8-bit RGBA, not interlaced), IDAT at deflate
// level 6 with adaptive row filters, IEND, and no other chunk. A pixel buffer that is not
// width * height * 4 bytes fails with "pixel buffer {} != {}x{}x4".
EncodeResult<std::vector<uint8_t>> encode_png(const RgbaFrame& image);

// Pictures larger than this are refused ("PNG frame too large to allocate") before any pixel memory
// is allocated: 16384 per side, 2^28 pixels.
struct PngLimits {
  uint32_t max_side = 16384;
  uint64_t max_pixels = uint64_t{1} << 28;
};

// The largest PNG file read.
inline constexpr uint64_t kLargestPngFile = 1ull << 30;

// Reads the first image of a PNG file as RGBA: 8-bit RGBA as stored, 8-bit RGB with alpha 255.
// Other depths and colour types fail with "unsupported PNG bit depth {}" and
// "unsupported PNG color type {}"; a file that cannot be opened, that is not a regular file (a link
// is not followed) or is larger than kLargestPngFile gives Io.
EncodeResult<RgbaFrame> decode_png(const std::filesystem::path& path);

// The decoder on an open stream, with the caps as a parameter (the file form uses the defaults).
EncodeResult<RgbaFrame> decode_png_stream(std::FILE* stream, const PngLimits& limits);

}  // namespace mirel_encode
