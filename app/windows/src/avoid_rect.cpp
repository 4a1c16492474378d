#include "tarno_lib/windows/avoid_rect.h"

#include <atomic>

namespace tarno_lib {
namespace {

struct AvoidRect {
  std::atomic<int32_t> left{0}, top{0}, right{0}, bottom{0};
  std::atomic<bool> enabled{false};
};

AvoidRect g_avoid_rect;

}  // namespace

ScreenRect push_out_of(const ScreenRect& r, const ScreenRect& a) {
  if (a.right <= a.left || a.bottom <= a.top) return r;
  const int64_t down = int64_t{a.bottom} - r.top;
  const int64_t right = int64_t{a.right} - r.left;
  const int64_t left = int64_t{r.right} - a.left;
  const int64_t up = int64_t{r.bottom} - a.top;
  if (down <= 0 || right <= 0 || left <= 0 || up <= 0) return r;
  const int64_t horizontal = right < left ? right : left;
  const int64_t vertical = down < up ? down : up;
  ScreenRect moved = r;
  if (horizontal <= vertical) {
    const int32_t width = r.right - r.left;
    moved.left = right < left ? a.right : a.left - width;
    moved.right = moved.left + width;
  } else {
    const int32_t height = r.bottom - r.top;
    moved.top = down < up ? a.bottom : a.top - height;
    moved.bottom = moved.top + height;
  }
  return moved;
}

void set_avoid_rect(int32_t x, int32_t y, int32_t width, int32_t height) {
  // Edges before the flag: a reader that sees the flag sees these edges.
  g_avoid_rect.left.store(x);
  g_avoid_rect.top.store(y);
  g_avoid_rect.right.store(x + width);
  g_avoid_rect.bottom.store(y + height);
  g_avoid_rect.enabled.store(true);
}

void clear_avoid_rect() { g_avoid_rect.enabled.store(false); }

bool avoid_rect_enabled() { return g_avoid_rect.enabled.load(); }

ScreenRect constrain_main_window_move(const ScreenRect& window) {
  if (!g_avoid_rect.enabled.load()) return window;
  const ScreenRect avoid{g_avoid_rect.left.load(), g_avoid_rect.top.load(), g_avoid_rect.right.load(),
                         g_avoid_rect.bottom.load()};
  return push_out_of(window, avoid);
}

}  // namespace tarno_lib
