#pragma once
// Decodes a JPEG of a known size straight into a BGRA buffer (the camera's MJPEG frames).

#include <cstdint>
#include <span>

#include "mirel_platform/result.h"

namespace mirel_camera {

mirel_platform::Status decode_jpeg_into(std::span<const uint8_t> bytes, uint32_t width, uint32_t height, uint8_t* bgra);

}  // namespace mirel_camera
