#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "mirel_platform/geometry.h"
#include "mirel_platform/result.h"

namespace mirel_capture {

// The display that contains the desktop point (0, 0).
struct PrimaryDisplay {};

// A display by its monitor name (the XRandR monitor names that the display list reports).
struct NamedDisplay {
  std::string name;
};

// One top-level window by its X window id.
struct WindowHandle {
  int64_t handle = 0;
};

using CaptureTarget = std::variant<PrimaryDisplay, NamedDisplay, WindowHandle>;

// The optional crop, in pixels of the captured image, origin at its top-left corner.
using CaptureRegion = mirel_platform::Rect<uint32_t>;

// Builds a region from signed values; a negative position or a size below 1 is refused instead of being
// wrapped into a huge offset that the clamp would squeeze into a 1-pixel frame.
mirel_platform::Result<CaptureRegion> capture_region(int64_t x, int64_t y, int64_t width, int64_t height);

// The area of an image of image_width × image_height that a capture copies.
using CropRect = mirel_platform::Rect<uint32_t>;

// The region clamp shared by both capture paths: a region reaching past the image is cut to it. A region
// that starts outside the image is refused with an error.
mirel_platform::Result<CropRect> clamp_region(const CaptureRegion* region, uint32_t image_width, uint32_t image_height);

}  // namespace mirel_capture
