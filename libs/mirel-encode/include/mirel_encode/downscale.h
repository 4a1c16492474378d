#pragma once
// Area-average reduction of a finished picture to a narrower width.

#include <cstdint>

#include "mirel_encode/rgba_frame.h"

namespace mirel_encode {

// The frame reduced to `width` columns and max(1, width x H / W) rows (not made even); each output
// pixel is the truncated mean of its source box, alpha included. A width of 0 or not below the
// frame's, or a frame without rows, gives an unchanged copy.
RgbaFrame downscale_rgba(const RgbaFrame& frame, uint32_t width);

}  // namespace mirel_encode
