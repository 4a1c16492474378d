#pragma once

#include <cstdint>
#include <vector>

#include "mirel_input/raw_input_event.h"
#include "mirel_platform/geometry.h"

namespace mirel_input {

// A Ctrl+Shift+Z press found among the recorded events: seconds from the start of the take and the
// pointer position normalised to the capture rectangle.
struct ZoomMarkAt {
  double t = 0.0;
  double x = 0.0;
  double y = 0.0;
  bool operator==(const ZoomMarkAt&) const = default;
};

using ScreenRect = mirel_platform::Rect<int32_t>;

std::vector<ZoomMarkAt> derive_zoom_marks(const std::vector<RawInputEvent>& events, const ScreenRect& region,
                                          int64_t start_tick, int64_t frequency);

// The performance counter as the recorder and the screen capture read it.
int64_t qpc_now();

}  // namespace mirel_input
