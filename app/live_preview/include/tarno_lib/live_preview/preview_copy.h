#pragma once
// `PreviewCopy`, one reduced copy of a captured frame: what the frame-store writer offers the live
// preview pump at most every 16 ms.

#include <cstdint>
#include <vector>

#include "mirel_capture/captured_frame.h"

namespace tarno_lib::live_preview {

struct PreviewCopy {
  std::vector<uint8_t> pixels;  // BGRA as captured, preview_width × preview_height × 4 bytes
  int64_t timestamp = 0;        // the captured frame's tick, carried along
  uint32_t preview_width = 0;
  uint32_t preview_height = 0;
  uint32_t source_width = 0;
  uint32_t source_height = 0;
};

inline constexpr uint32_t kPreviewMaxWidth = 1280;

// step = ceil(width / 1280), at least 1; pixel (x, y) of the copy is source pixel (x·step, y·step),
// copied unchanged.
PreviewCopy reduce_for_preview(const mirel_capture::CapturedFrame& frame);

}  // namespace tarno_lib::live_preview
