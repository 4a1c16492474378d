#include "tarno_lib/session/take_windows.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "fake_app.h"
#include "recording_rig.h"
#include "tarno_lib/windows/avoid_rect.h"
#include "tarno_lib/windows/capture_exclusion.h"

namespace tarno_lib::session {
namespace {

using namespace testing;

TEST(TakeWindows, WhatHappensToTheWindowsAroundTheStart) {
  const ScreenRect main{100, 100, 1100, 720};
  // A region starting 10 pixels right of main comes closer than the 16 pixels of clearance.
  const ScreenRect apart{1300, 900, 200, 100};
  const ScreenRect within_16{1210, 100, 200, 100};
  struct Case {
    const char* what;
    bool excluded_before, own_excluded;
    std::optional<ScreenRect> region, main_rect;
    bool main_minimised;
    bool before;
    AfterStart after;
  } cases[] = {
      {"window target", true, true, apart, main, false, false, {.exclude_teleprompter = true}},
      {"display, no region", false, false, std::nullopt, main, true, true, {.minimise_teleprompter = true}},
      {"display, region apart from main",
       false,
       false,
       apart,
       main,
       false,
       false,
       {.minimise_teleprompter = true, .avoid = ScreenRect{1284, 884, 232, 132}}},
      {"display, region within 16 pixels of main",
       false,
       false,
       within_16,
       main,
       false,
       true,
       {.minimise_main = true, .minimise_teleprompter = true, .avoid = ScreenRect{1194, 84, 232, 132}}},
      {"main geometry unreadable",
       false,
       false,
       apart,
       std::nullopt,
       false,
       true,
       {.minimise_main = true, .minimise_teleprompter = true, .avoid = ScreenRect{1284, 884, 232, 132}}},
      // The check before said the capture leaves our windows out, the running take says it does not.
      {"exclusion lost at the start",
       true,
       false,
       std::nullopt,
       main,
       false,
       false,
       {.minimise_main = true, .minimise_teleprompter = true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(minimise_main_before_start(c.excluded_before, c.region, c.main_rect), c.before);
    EXPECT_EQ(plan_after_start(c.excluded_before, c.own_excluded, c.region, c.main_rect, c.main_minimised), c.after);
  }
}

struct WindowRig : Rig {
  tarno_lib::testing::FakeApp app;
  BorderState border;
  HotkeyState hotkey;
  WindowRig() {
    app.add_window("main");
    app.add_window("teleprompter");
  }
  std::vector<std::string> events() const {
    std::vector<std::string> names;
    for (const auto& [event, payload] : app.emitted) names.push_back(event);
    return names;
  }
  bool logged(const std::string& line) const { return std::ranges::count(app.log, line) > 0; }
};

TEST(TakeWindows, AFullDisplayTakeHidesTheWindowsAndTheFinishBringsMainBack) {
  WindowRig rig;
  ASSERT_TRUE(start_take(rig.app, *rig.core, rig.border, rig.hotkey, rig.sources()));
  rig.app.drain();
  EXPECT_TRUE(rig.app.windows["main"]->iconified);
  EXPECT_TRUE(rig.app.windows["teleprompter"]->iconified);
  EXPECT_TRUE(rig.logged("main.minimize"));
  EXPECT_FALSE(avoid_rect_enabled());
  EXPECT_FALSE(rig.border.running());
  EXPECT_EQ(rig.events(), std::vector<std::string>{"tp://play"});

  rig.frames(3);
  take_down_take_windows(rig.app, rig.border, rig.hotkey);
  auto summary = finish_take(rig.app, *rig.core, rig.ticks);
  ASSERT_TRUE(summary) << summary.error();
  rig.app.drain();
  EXPECT_EQ(summary->frames, 3u);
  EXPECT_EQ(rig.events(), (std::vector<std::string>{"tp://play", "tp://pause"}));
  EXPECT_FALSE(rig.app.windows["main"]->iconified);
  EXPECT_TRUE(rig.logged("main.maximize"));
}

// Where the display capture paints our windows out, the stop bar and the teleprompter stay up.
TEST(TakeWindows, AFullDisplayTakeThatLeavesOurWindowsOutKeepsThemUp) {
  WindowRig rig;
  rig.app.windows["main"]->handle = 0x4200011;
  rig.app.windows["teleprompter"]->handle = 0x4200012;
  rig.screen.leaves_out = true;
  RecordingSources sources = rig.sources();
  sources.display_leaves_windows_out = [](const std::optional<std::string>&) { return true; };
  ASSERT_TRUE(start_take(rig.app, *rig.core, rig.border, rig.hotkey, sources));
  rig.app.drain();
  EXPECT_FALSE(rig.logged("main.minimize"));
  EXPECT_FALSE(rig.logged("teleprompter.minimize"));
  EXPECT_TRUE(is_excluded_from_capture(0x4200011));
  EXPECT_TRUE(is_excluded_from_capture(0x4200012));
  EXPECT_FALSE(avoid_rect_enabled());
  rig.frames(1);
  take_down_take_windows(rig.app, rig.border, rig.hotkey);
  ASSERT_TRUE(finish_take(rig.app, *rig.core, rig.ticks));
  rig.app.drain();
  EXPECT_FALSE(is_excluded_from_capture(0x4200011));
}

TEST(TakeWindows, ARegionApartFromMainKeepsItVisibleAndOutOfTheWay) {
  WindowRig rig;
  rig.border.set_rect(RegionRect{1300, 900, 200, 100});
  ASSERT_TRUE(start_take(rig.app, *rig.core, rig.border, rig.hotkey, rig.sources()));
  rig.app.drain();
  EXPECT_FALSE(rig.app.windows["main"]->iconified);
  EXPECT_TRUE(rig.app.windows["teleprompter"]->iconified);
  EXPECT_TRUE(avoid_rect_enabled());
  rig.frames(1);
  take_down_take_windows(rig.app, rig.border, rig.hotkey);
  ASSERT_TRUE(finish_take(rig.app, *rig.core, rig.ticks));
  rig.app.drain();
  EXPECT_FALSE(avoid_rect_enabled());
}

TEST(TakeWindows, AFailedStartPutsTheMainWindowBack) {
  WindowRig rig;
  rig.free_space = 1'000;
  auto started = start_take(rig.app, *rig.core, rig.border, rig.hotkey, rig.sources());
  ASSERT_FALSE(started);
  EXPECT_TRUE(started.error().starts_with("#disk-too-low")) << started.error();
  rig.app.drain();
  EXPECT_TRUE(rig.logged("main.minimize"));
  EXPECT_FALSE(rig.app.windows["main"]->iconified);
  EXPECT_TRUE(rig.logged("main.show"));
  EXPECT_TRUE(rig.events().empty());
  EXPECT_FALSE(rig.core->recording_active);
}

}  // namespace
}  // namespace tarno_lib::session
