#include "tarno_lib/live_preview/preview_copy.h"

#include <algorithm>
#include <cstring>

namespace tarno_lib::live_preview {

PreviewCopy reduce_for_preview(const mirel_capture::CapturedFrame& frame) {
  const uint32_t step = std::max<uint32_t>(1, (frame.width + kPreviewMaxWidth - 1) / kPreviewMaxWidth);
  PreviewCopy copy;
  copy.timestamp = frame.timestamp;
  copy.source_width = frame.width;
  copy.source_height = frame.height;
  copy.preview_width = frame.width / step;
  copy.preview_height = frame.height / step;
  copy.pixels.resize(static_cast<size_t>(copy.preview_width) * copy.preview_height * 4);
  const size_t source_stride = static_cast<size_t>(frame.width) * 4;
  if (frame.pixels.size() < source_stride * frame.height) return copy;
  uint8_t* out = copy.pixels.data();
  for (uint32_t y = 0; y < copy.preview_height; ++y) {
    const uint8_t* row = frame.pixels.data() + static_cast<size_t>(y) * step * source_stride;
    if (step == 1) {
      std::memcpy(out, row, source_stride);
      out += source_stride;
      continue;
    }
    for (uint32_t x = 0; x < copy.preview_width; ++x, out += 4)
      std::memcpy(out, row + static_cast<size_t>(x) * step * 4, 4);
  }
  return copy;
}

}  // namespace tarno_lib::live_preview
