#pragma once
// JPEG pictures of the camera track, and decoding of the picture files a user may pick (JPEG, PNG).

#include <cstdint>
#include <span>
#include <vector>

#include "mirel_camera/camera_mode.h"
#include "mirel_platform/result.h"

namespace mirel_camera {

using mirel_platform::Result;

// BGRA, 4 bytes per pixel, rows back to back (stride width * 4), top row first.
struct CameraImage {
  std::vector<uint8_t> pixels;
  uint32_t width = 0;
  uint32_t height = 0;
};

// Decoded pictures larger than this are refused before any pixel memory is allocated.
inline constexpr uint32_t kMaxDecodeSide = 16384;
inline constexpr uint64_t kMaxDecodePixels = 64ull * 1024 * 1024;

// Encodes the first width * height * 4 bytes of BGRA pixels (the fourth byte is ignored) at the
// codec's default quality. "camera frame has the wrong size", "jpeg encode: " + codec error.
Result<std::vector<uint8_t>> encode_jpeg(std::span<const uint8_t> bgra, uint32_t width, uint32_t height);

// Decodes a JPEG or PNG file's bytes. "jpeg decode: " + codec error.
Result<CameraImage> decode_jpeg(std::span<const uint8_t> bytes);

// decode_jpeg's verdict on the bytes, with the picture's size, without its pixels: a JPEG is
// decoded at an eighth of its size, which reads all of its data as the whole decode does, so the
// same pictures are refused.
Result<PictureSize> check_picture(std::span<const uint8_t> bytes);

}  // namespace mirel_camera
