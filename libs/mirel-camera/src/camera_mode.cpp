#include "mirel_camera/camera_mode.h"

#include <cmath>
#include <limits>
#include <tuple>

namespace mirel_camera {

double fps_of_packed_rate(uint64_t packed_rate) {
  auto numerator = static_cast<double>(packed_rate >> 32);
  uint32_t denominator = static_cast<uint32_t>(packed_rate);
  return numerator / static_cast<double>(denominator < 2 ? 1 : denominator);
}

namespace {

int64_t saturating_truncate(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (value <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(value);
}

auto mode_key(const CameraMode& mode) {
  bool fast = mode.fps + 0.5 >= 24;
  bool narrow = mode.width <= kMaxCameraWidth;
  int64_t width_rank = narrow ? static_cast<int64_t>(mode.width) : -static_cast<int64_t>(mode.width);
  return std::make_tuple(fast, narrow, width_rank, saturating_truncate(-1000.0 * std::fabs(mode.fps - 30.0)));
}

}  // namespace

std::optional<CameraMode> choose_camera_mode(std::span<const CameraMode> modes) {
  std::optional<CameraMode> best;
  for (const CameraMode& mode : modes) {
    if (!best || mode_key(mode) >= mode_key(*best)) best = mode;
  }
  return best;
}

PictureSize camera_output_size(uint32_t width, uint32_t height) {
  if (width <= kMaxCameraWidth) return {width, height};
  uint64_t scaled = static_cast<uint64_t>(height) * kMaxCameraWidth / width;
  scaled &= ~uint64_t{1};
  if (scaled < 2) scaled = 2;
  return {kMaxCameraWidth, static_cast<uint32_t>(scaled)};
}

}  // namespace mirel_camera
