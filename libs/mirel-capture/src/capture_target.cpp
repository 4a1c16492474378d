#include "mirel_capture/capture_target.h"

#include <algorithm>
#include <limits>

namespace mirel_capture {

using mirel_platform::fail;
using mirel_platform::Result;

Result<CaptureRegion> capture_region(int64_t x, int64_t y, int64_t width, int64_t height) {
  if (x < 0 || y < 0) return fail("capture region has a negative position ({}, {})", x, y);
  if (width < 1 || height < 1) return fail("capture region has no area ({}x{})", width, height);
  constexpr int64_t kMax = std::numeric_limits<uint32_t>::max();
  if (x > kMax || y > kMax || width > kMax || height > kMax) {
    return fail("capture region {},{} {}x{} is out of range", x, y, width, height);
  }
  return CaptureRegion{static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(width),
                       static_cast<uint32_t>(height)};
}

Result<CropRect> clamp_region(const CaptureRegion* region, uint32_t image_width, uint32_t image_height) {
  if (!region) return CropRect{0, 0, image_width, image_height};
  if (region->x >= image_width || region->y >= image_height || region->w == 0 || region->h == 0) {
    return fail("capture region {},{} {}x{} lies outside the {}x{} image", region->x, region->y, region->w, region->h,
                image_width, image_height);
  }
  CropRect crop;
  crop.x = region->x;
  crop.y = region->y;
  crop.w = std::max<uint32_t>(1, std::min(region->w, image_width - crop.x));
  crop.h = std::max<uint32_t>(1, std::min(region->h, image_height - crop.y));
  return crop;
}

}  // namespace mirel_capture
