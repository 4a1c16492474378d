#include <gtest/gtest.h>

#include "fake_app.h"
#include "mirel_capture/excluded_windows.h"
#include "tarno_lib/windows/avoid_rect.h"
#include "tarno_lib/windows/capture_exclusion.h"

using tarno_lib::testing::FakeApp;

// The mark is the one the display capture reads.
TEST(CaptureExclusion, MarksTheWindowForTheDisplayCapture) {
  FakeApp app;
  auto& window = app.add_window("teleprompter");
  window.handle = 0x4400007;
  ASSERT_TRUE(tarno_lib::exclude_from_capture(window).has_value());
  EXPECT_TRUE(tarno_lib::is_excluded_from_capture(0x4400007));
  EXPECT_TRUE(mirel_capture::is_window_excluded(0x4400007));

  window.handle.reset();
  auto refused = tarno_lib::exclude_from_capture(window);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "window has no X11 handle");
}

TEST(CaptureExclusion, RestoreRunsEveryStepInOrderEvenWhenRefused) {
  FakeApp app;
  tarno_lib::restore_main_window(app);  // no main: nothing happens
  app.drain();
  EXPECT_TRUE(app.log.empty());

  auto& main = app.add_window("main");
  main.handle = 0x4600001;
  ASSERT_TRUE(tarno_lib::exclude_from_capture(main).has_value());
  main.refuse = true;
  tarno_lib::restore_main_window(app);
  app.drain();
  EXPECT_FALSE(tarno_lib::is_excluded_from_capture(0x4600001));
  EXPECT_FALSE(mirel_capture::is_window_excluded(0x4600001));
  EXPECT_EQ(app.log, (std::vector<std::string>{"main.resizable on", "main.maximizable on", "main.fullscreen off",
                                               "main.always_on_top off", "main.unminimize", "main.min_size 880x560",
                                               "main.size 1100x720", "main.maximize", "main.show", "main.set_focus"}));
}

TEST(CaptureExclusion, AvoidRectFilterFollowsSetAndClear) {
  FakeApp app;
  auto& main = app.add_window("main");
  tarno_lib::set_avoid_rect(app, 100 - 16, 100 - 16, 400 + 32, 300 + 32);
  app.drain();
  ASSERT_TRUE(main.move_filter);
  const tarno_lib::ScreenRect inside{150, 150, 200, 100};
  EXPECT_NE(main.move_filter(inside), inside);
  tarno_lib::clear_avoid_rect(app);
  app.drain();
  EXPECT_FALSE(main.move_filter);
  EXPECT_EQ(tarno_lib::constrain_main_window_move(inside), inside);
}
