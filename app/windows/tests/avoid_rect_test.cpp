#include <gtest/gtest.h>

#include "tarno_lib/windows/avoid_rect.h"

using tarno_lib::push_out_of;
using tarno_lib::ScreenRect;

namespace {
ScreenRect rect(int x, int y, int w, int h) { return {x, y, w, h}; }
}  // namespace

TEST(AvoidRect, PushTakesTheShorterWay) {
  const ScreenRect avoid = rect(100, 100, 400, 300);  // 100..500 × 100..400
  struct Case {
    const char* what;
    ScreenRect window;
    ScreenRect expected;
  };
  const Case cases[] = {
      {"overlaps the right edge a little: out to the right", rect(480, 150, 200, 100), rect(500, 150, 200, 100)},
      {"overlaps the left edge a little: out to the left", rect(0, 150, 120, 100), rect(-20, 150, 120, 100)},
      {"overlaps the bottom a little: down", rect(150, 390, 300, 200), rect(150, 400, 300, 200)},
      {"overlaps the top a little: up", rect(150, 50, 300, 60), rect(150, 40, 300, 60)},
      {"centred with all four pushes equal: to the left", rect(200, 100, 200, 300), rect(-100, 100, 200, 300)},
      {"centred, vertical push shorter: up", rect(200, 150, 200, 200), rect(200, -100, 200, 200)},
      {"equal up and down, horizontal longer: up", rect(50, 150, 500, 200), rect(50, -100, 500, 200)},
      {"touches the right edge only: unchanged", rect(500, 150, 100, 100), rect(500, 150, 100, 100)},
      {"touches the bottom only: unchanged", rect(150, 400, 100, 100), rect(150, 400, 100, 100)},
      {"far away: unchanged", rect(900, 900, 100, 100), rect(900, 900, 100, 100)},
  };
  for (const Case& c : cases) EXPECT_EQ(push_out_of(c.window, avoid), c.expected) << c.what;
  EXPECT_EQ(push_out_of(rect(150, 150, 10, 10), rect(100, 100, 0, 300)), rect(150, 150, 10, 10));  // empty avoid
}

TEST(AvoidRect, EnabledBySetAndOffAtOnceAfterClear) {
  const ScreenRect window = rect(100, 100, 200, 200);
  EXPECT_FALSE(tarno_lib::avoid_rect_enabled());
  EXPECT_EQ(tarno_lib::constrain_main_window_move(window), window);
  tarno_lib::set_avoid_rect(0 - 16, 0 - 16, 1920 + 32, 1080 + 32);  // the whole screen grown by 16
  EXPECT_EQ(tarno_lib::constrain_main_window_move(window), rect(-216, 100, 200, 200));
  tarno_lib::clear_avoid_rect();
  EXPECT_EQ(tarno_lib::constrain_main_window_move(window), window);
}
