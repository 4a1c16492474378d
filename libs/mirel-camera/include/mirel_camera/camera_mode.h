#pragma once
// Native formats of a camera and the choice among them.

#include <cstdint>
#include <optional>
#include <span>

#include "mirel_platform/geometry.h"

namespace mirel_camera {

struct CameraMode {
  double fps = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  // The rate exactly as the device reported it: numerator high 32 bits, denominator low 32 bits.
  uint64_t packed_rate = 0;
  // The device's pixel format of this mode (a V4L2 four-character code; 0 where it does not apply).
  uint32_t pixel_format = 0;
};

// fps = numerator / denominator, a denominator below 2 counting as 1.
double fps_of_packed_rate(uint64_t packed_rate);
inline uint64_t pack_rate(uint32_t numerator, uint32_t denominator) {
  return (static_cast<uint64_t>(numerator) << 32) | denominator;
}

// Prefers a rate of about 24 fps or more, then the widest picture up to 960 (among wider ones the
// narrowest), then the rate closest to 30; ties go to the later mode.
std::optional<CameraMode> choose_camera_mode(std::span<const CameraMode> modes);

using PictureSize = mirel_platform::Size<uint32_t>;

inline constexpr uint32_t kMaxCameraWidth = 960;

// At most 960 wide: wider pictures keep their aspect, with an even height of at least 2.
PictureSize camera_output_size(uint32_t width, uint32_t height);

}  // namespace mirel_camera
