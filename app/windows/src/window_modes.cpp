#include "tarno_lib/windows/window_modes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarno_lib {

namespace {

int32_t saturated(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

int32_t to_physical(double logical, double scale) {
  const double value = std::trunc(logical * scale);
  if (std::isnan(value)) return 0;
  if (value >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (value <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return int32_t(value);
}

ScreenRect grown(const ScreenRect& r, int32_t by) {
  return {saturated(int64_t(r.x) - by), saturated(int64_t(r.y) - by), saturated(int64_t(r.w) + 2 * int64_t(by)),
          saturated(int64_t(r.h) + 2 * int64_t(by))};
}

bool overlaps(const ScreenRect& a, const ScreenRect& b) {
  return int64_t(a.x) < int64_t(b.x) + b.w && int64_t(a.x) + a.w > b.x && int64_t(a.y) < int64_t(b.y) + b.h &&
         int64_t(a.y) + a.h > b.y;
}

std::optional<ScreenPoint> place_stop_bar(const ScreenRect& area, int32_t width, int32_t height, int32_t margin,
                                          const std::optional<ScreenRect>& avoid,
                                          const std::optional<KeepClear>& beside) {
  const int32_t right = saturated(int64_t(area.x) + area.w - margin - width);
  const int32_t bottom = saturated(int64_t(area.y) + area.h - margin - height);
  const int32_t left = saturated(int64_t(area.x) + margin);
  const int32_t top = saturated(int64_t(area.y) + margin);
  struct Corner {
    ScreenPoint at;
    bool right, bottom;
  };
  const Corner corners[] = {{{right, bottom}, true, true}, {{left, bottom}, false, true}, {{right, top}, true, false}};
  const auto clear_of_capture = [&](const Corner& c) {
    return !avoid || !overlaps({c.at.x, c.at.y, width, height}, grown(*avoid, kCaptureClearance));
  };
  // The panel at its largest keeps the corner's edges: a right corner grows leftwards, a bottom one
  // upwards.
  const auto clear_of_beside = [&](const Corner& c) {
    const int32_t w = std::max(width, beside->width), h = std::max(height, beside->height);
    const int32_t x = c.right ? saturated(int64_t(c.at.x) + width - w) : c.at.x;
    const int32_t y = c.bottom ? saturated(int64_t(c.at.y) + height - h) : c.at.y;
    return !overlaps({x, y, w, h}, grown(beside->rect, kCaptureClearance));
  };
  if (beside) {
    for (const Corner& c : corners) {
      if (clear_of_capture(c) && clear_of_beside(c)) return c.at;
    }
  }
  for (const Corner& c : corners) {
    if (clear_of_capture(c)) return c.at;
  }
  return std::nullopt;
}

ScreenPoint resized_panel_position(const ScreenRect& display, const ScreenRect& window, int32_t width, int32_t height) {
  const int64_t l = display.x, t = display.y, r = l + display.w, b = t + display.h;
  const int64_t wl = window.x, wt = window.y, wr = wl + window.w, wb = wt + window.h;
  int64_t x = (r - wr < wl - l) ? wr - width : wl;
  int64_t y = (b - wb < wt - t) ? wb - height : wt;
  x = std::clamp<int64_t>(x, l, std::max(l, r - width));
  y = std::clamp<int64_t>(y, t, std::max(t, b - height));
  return {saturated(x), saturated(y)};
}

bool main_window_in_the_way(const std::optional<ScreenRect>& capture_rect, const std::optional<ScreenRect>& main_rect) {
  if (!capture_rect || !main_rect) return true;
  return overlaps(grown(*capture_rect, kCaptureClearance), *main_rect);
}

}  // namespace tarno_lib
