#include "tarno_lib/windows/avoid_rect.h"

#include <algorithm>
#include <atomic>
#include <limits>

namespace tarno_lib {
namespace {

struct AvoidRect {
  std::atomic<int32_t> x{0}, y{0}, w{0}, h{0};
  std::atomic<bool> enabled{false};
};

AvoidRect g_avoid_rect;

// A coordinate computed in 64 bits, held to what a screen position can be.
int32_t saturated(int64_t v) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

ScreenRect push_out_of(const ScreenRect& r, const ScreenRect& a) {
  if (a.w <= 0 || a.h <= 0) return r;
  const int64_t a_right = int64_t{a.x} + a.w;
  const int64_t a_bottom = int64_t{a.y} + a.h;
  const int64_t down = a_bottom - r.y;
  const int64_t right = a_right - r.x;
  const int64_t left = int64_t{r.x} + r.w - a.x;
  const int64_t up = int64_t{r.y} + r.h - a.y;
  if (down <= 0 || right <= 0 || left <= 0 || up <= 0) return r;
  const int64_t horizontal = right < left ? right : left;
  const int64_t vertical = down < up ? down : up;
  ScreenRect moved = r;
  if (horizontal <= vertical)
    moved.x = saturated(right < left ? a_right : int64_t{a.x} - r.w);
  else
    moved.y = saturated(down < up ? a_bottom : int64_t{a.y} - r.h);
  return moved;
}

void set_avoid_rect(int32_t x, int32_t y, int32_t width, int32_t height) {
  // The rectangle before the flag: a reader that sees the flag sees the rectangle.
  g_avoid_rect.x.store(x);
  g_avoid_rect.y.store(y);
  g_avoid_rect.w.store(width);
  g_avoid_rect.h.store(height);
  g_avoid_rect.enabled.store(true);
}

void clear_avoid_rect() { g_avoid_rect.enabled.store(false); }

bool avoid_rect_enabled() { return g_avoid_rect.enabled.load(); }

ScreenRect constrain_main_window_move(const ScreenRect& window) {
  if (!g_avoid_rect.enabled.load()) return window;
  const ScreenRect avoid{g_avoid_rect.x.load(), g_avoid_rect.y.load(), g_avoid_rect.w.load(), g_avoid_rect.h.load()};
  return push_out_of(window, avoid);
}

}  // namespace tarno_lib
