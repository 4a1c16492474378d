#include "mirel_input/zoom_marks.h"

#include <algorithm>

#include "mirel_platform/perf_counter.h"

namespace mirel_input {

int64_t qpc_now() { return mirel_platform::perf_counter::now_ticks(); }

std::vector<ZoomMarkAt> derive_zoom_marks(const std::vector<RawInputEvent>& events, const ScreenRect& region,
                                          int64_t start_tick, int64_t frequency) {
  std::vector<ZoomMarkAt> marks;
  int32_t last_x = region.x + region.w / 2;
  int32_t last_y = region.y + region.h / 2;
  bool shift = false, ctrl = false, z = false;
  const double freq = static_cast<double>(std::max<int64_t>(frequency, 1));
  auto normalised = [](int32_t value, int32_t origin, int32_t size) {
    const double d =
        static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(value) - static_cast<uint32_t>(origin)));
    return std::clamp(d / static_cast<double>(std::max(size, 1)), 0.0, 1.0);
  };
  for (const RawInputEvent& e : events) {
    if (e.kind <= kRawWheel) {
      last_x = e.x;
      last_y = e.y;
      continue;
    }
    if (e.kind != kRawKeyDown && e.kind != kRawKeyUp) continue;
    const bool down = e.kind == kRawKeyDown;
    if (e.vk == 0x10 || e.vk == 0xA0 || e.vk == 0xA1) {
      shift = down;
    } else if (e.vk == 0x11 || e.vk == 0xA2 || e.vk == 0xA3) {
      ctrl = down;
    } else if (e.vk == 0x5A) {
      if (down && ctrl && shift && !z) {
        marks.push_back(ZoomMarkAt{static_cast<double>(e.timestamp - start_tick) / freq,
                                   normalised(last_x, region.x, region.w), normalised(last_y, region.y, region.h)});
      }
      z = down;
    }
  }
  return marks;
}

}  // namespace mirel_input
