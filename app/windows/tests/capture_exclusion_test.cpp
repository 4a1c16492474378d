#include <gtest/gtest.h>

#include "fake_app.h"
#include "mirel_capture/excluded_windows.h"
#include "tarno_lib/windows/avoid_rect.h"
#include "tarno_lib/windows/capture_exclusion.h"
#include "tarno_lib/windows/main_placement.h"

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
  EXPECT_EQ(app.log,
            (std::vector<std::string>{"main.hide", "main.resizable on", "main.maximizable on", "main.fullscreen off",
                                      "main.always_on_top off", "main.unminimize", "main.min_size 880x560",
                                      "main.size 1100x720", "main.maximize", "main.show", "main.set_focus"}));
}

TEST(CaptureExclusion, RestoreBringsTheEditorBackAsItStoodBeforeTheTake) {
  struct Case {
    const char* what;
    bool maximised;
    tarno_lib::ScreenRect rect;
    std::vector<std::string> placed;  // the steps between the minimum size and show
  } cases[] = {
      {"a window the user sized", false, {210, 150, 1000, 700}, {"main.size 1000x700", "main.position 210,150"}},
      {"never below the minimum size", false, {40, 30, 700, 500}, {"main.size 880x560", "main.position 40,30"}},
      {"maximised", true, {0, 0, 1920, 1080}, {"main.size 1100x720", "main.maximize"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeApp app;
    auto& main = app.add_window("main");
    main.maximised = c.maximised;
    main.outer = c.rect;
    app.on_ui([&] { tarno_lib::remember_main_window(app, main); });
    // The overlay's full-screen rectangle and the stop bar's are not what the editor comes back to.
    ASSERT_TRUE(tarno_lib::exclude_from_capture(main).has_value());
    main.maximised = false;
    main.outer = tarno_lib::ScreenRect{1512, 756, 384, 300};
    app.on_ui([&] { tarno_lib::remember_main_window(app, main); });
    tarno_lib::restore_main_window(app);
    app.drain();
    std::vector<std::string> expected{"main.hide",
                                      "main.resizable on",
                                      "main.maximizable on",
                                      "main.fullscreen off",
                                      "main.always_on_top off",
                                      "main.unminimize",
                                      "main.min_size 880x560"};
    expected.insert(expected.end(), c.placed.begin(), c.placed.end());
    expected.insert(expected.end(), {"main.show", "main.set_focus"});
    EXPECT_EQ(app.log, expected);
  }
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
