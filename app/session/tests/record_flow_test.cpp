#include "tarno_lib/session/record_flow.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "fake_app.h"
#include "tarno_lib/engine/testing/test_engine.h"

namespace tarno_lib::session {
namespace {

using mirel_desktop::ScreenRect;

// Two displays side by side; a foreign window on the right one.
struct FlowRig {
  tarno_lib::testing::FakeApp app;
  tarno_lib::testing::FakeWindow& main = app.add_window("main");
  BorderState border;
  HotkeyState hotkey;
  std::shared_ptr<EngineCore> core = tarno_lib::testing::test_engine();
  std::vector<FlowDisplay> displays = {{"A", {0, 0, 1920, 1080}, 1, true}, {"B", {1920, 0, 2560, 1440}, 1, false}};
  int backdrops = 0;
  std::vector<std::string> log_at_backdrop;
  // Looks at main that find it still on the screen.
  int still_shown = 0;

  FlowRig() { main.handle = 0x5a00003; }

  FlowSystem system() {
    FlowSystem s;
    s.displays = [this] { return displays; };
    s.client_rect = [](uint64_t window) -> mirel_platform::Result<ScreenRect> {
      if (window == 77) return ScreenRect{2100, 300, 800, 600};
      return mirel_platform::fail_text("BadWindow (invalid Window parameter)");
    };
    s.wait_withdrawn = [this](uint64_t window, std::chrono::milliseconds) {
      if (still_shown > 0) {
        --still_shown;
        app.log.push_back("still shown");
        return false;
      }
      app.log.push_back(fmt::format("withdrawn {:#x}", window));
      return true;
    };
    s.backdrop = [this](EngineCore&) -> mirel_platform::Result<std::string> {
      ++backdrops;
      log_at_backdrop = app.log;
      return std::string("data:image/png;base64,AAAA");
    };
    return s;
  }
  mirel_platform::Result<std::string> overlay(EngineCore* engine, std::optional<std::string> name,
                                              std::optional<int64_t> window) {
    return enter_overlay(app, engine, border, name, window, system());
  }
  bool logged(const std::string& line) const { return std::ranges::count(app.log, line) > 0; }
};

TEST(RecordFlow, TheOverlayOpensOnTheChosenTarget) {
  struct Case {
    const char* what;
    std::optional<std::string> name;
    std::optional<int64_t> window;
    ScreenRect main_at;
    const char* display;  // the overlay's display
    RegionOrigin origin;
    bool window_target;
  } cases[] = {
      {"named display", "B", std::nullopt, {100, 100, 800, 600}, "B", {1920, 0}, false},
      {"unknown name: main's display", "C", std::nullopt, {2000, 100, 800, 600}, "B", {1920, 0}, false},
      {"no name: main's display", std::nullopt, std::nullopt, {100, 100, 800, 600}, "A", {0, 0}, false},
      {"the window wins over the name", "A", 77, {100, 100, 800, 600}, "B", {2100, 300}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FlowRig rig;
    // However long the window manager takes to let main go.
    rig.still_shown = 3;
    rig.main.outer = c.main_at;
    rig.core->region.set(CaptureRegion{0, 0, 100, 100});
    auto backdrop = rig.overlay(rig.core.get(), c.name, c.window);
    ASSERT_TRUE(backdrop) << backdrop.error();
    EXPECT_EQ(*backdrop, "data:image/png;base64,AAAA");
    ASSERT_TRUE(rig.core->monitor.get());
    EXPECT_EQ(rig.core->monitor.get()->name, c.display);
    EXPECT_EQ(rig.core->window.get().has_value(), c.window_target);
    // A window target clears the region; the backdrop pictures the whole display.
    EXPECT_EQ(rig.core->region.get().has_value(), !c.window_target);
    rig.border.set_rect(RegionRect{0, 0, 10, 10});
    EXPECT_EQ(rig.border.capture_rect(), (RegionRect{c.origin.x, c.origin.y, 10, 10}));
    const FlowDisplay& d = *std::ranges::find(rig.displays, std::string(c.display), &FlowDisplay::name);
    EXPECT_EQ(rig.main.outer->x, d.rect.x);
    EXPECT_TRUE(rig.logged("main.fullscreen on"));
    EXPECT_TRUE(rig.logged("main.always_on_top on"));
    // The still is taken once the window manager has let main go.
    ASSERT_GE(rig.log_at_backdrop.size(), 5u);
    EXPECT_EQ(
        std::vector(rig.log_at_backdrop.end() - 5, rig.log_at_backdrop.end()),
        (std::vector<std::string>{"main.hide", "still shown", "still shown", "still shown", "withdrawn 0x5a00003"}));
  }
}

TEST(RecordFlow, TheOverlayRefusesAClosedWindowAndSkipsAnEngineNotReady) {
  FlowRig rig;
  auto gone = rig.overlay(rig.core.get(), std::nullopt, 78);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), "capture window is gone: GetClientRect failed: BadWindow (invalid Window parameter)");
  EXPECT_TRUE(rig.app.log.empty());
  EXPECT_FALSE(rig.core->monitor.get());

  auto starting = rig.overlay(nullptr, "B", std::nullopt);
  ASSERT_TRUE(starting);
  EXPECT_EQ(*starting, "");
  EXPECT_EQ(rig.backdrops, 0);
  rig.border.set_rect(RegionRect{0, 0, 10, 10});
  EXPECT_EQ(rig.border.capture_rect()->x, 1920);

  rig.app.windows.clear();
  EXPECT_EQ(rig.overlay(nullptr, std::nullopt, std::nullopt).error(), "no main window");
}

TEST(RecordFlow, TheStopBarGoesToACornerClearOfTheCapture) {
  struct Case {
    const char* what;
    std::optional<RegionRect> region;
    std::string position;
  } cases[] = {
      {"whole display", std::nullopt, "main.position 1512,756"},
      {"region in the bottom right", RegionRect{1200, 600, 600, 400}, "main.position 24,756"},
      {"region along the whole bottom", RegionRect{0, 600, 1920, 480}, "main.position 1512,24"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FlowRig rig;
    rig.border.set_rect(c.region);
    ASSERT_TRUE(rig.app.on_ui([&] { return enter_stopbar(rig.app, rig.border, rig.system()); }));
    EXPECT_TRUE(rig.logged(c.position)) << fmt::format("{}", fmt::join(rig.app.log, "; "));
    EXPECT_TRUE(rig.logged("main.size 384x300"));
    EXPECT_TRUE(rig.logged("main.resizable off"));
  }
  // The teleprompter where it opens takes the bottom-right corner; minimised it is not in the way.
  for (bool minimised : {false, true}) {
    FlowRig rig;
    tarno_lib::testing::FakeWindow& prompter = rig.app.add_window("teleprompter");
    prompter.outer = ScreenRect{1476, 260, 420, 560};
    prompter.iconified = minimised;
    ASSERT_TRUE(rig.app.on_ui([&] { return enter_stopbar(rig.app, rig.border, rig.system()); }));
    EXPECT_TRUE(rig.logged(minimised ? "main.position 1512,756" : "main.position 24,756"))
        << fmt::format("{}", fmt::join(rig.app.log, "; "));
  }
  FlowRig refused;
  refused.main.refuse = true;
  EXPECT_EQ(refused.app.on_ui([&] { return enter_stopbar(refused.app, refused.border, refused.system()); }).error(),
            "fullscreen off refused");
}

TEST(RecordFlow, ThePanelKeepsTheEdgesItIsNearer) {
  FlowRig rig;
  rig.main.outer = ScreenRect{1512, 756, 384, 300};
  ASSERT_TRUE(rig.app.on_ui([&] { return set_panel_size(rig.app, true, rig.system()); }));
  EXPECT_TRUE(rig.logged("main.size 560x420"));
  EXPECT_TRUE(rig.logged("main.position 1336,636"));
  // Without the window's geometry only the size changes.
  rig.main.outer = std::nullopt;
  rig.app.log.clear();
  ASSERT_TRUE(rig.app.on_ui([&] { return set_panel_size(rig.app, false, rig.system()); }));
  EXPECT_EQ(rig.app.log, std::vector<std::string>{"main.size 384x300"});
}

TEST(RecordFlow, CancellingTwiceTakesEverythingDownBothTimes) {
  FlowRig rig;
  for (int i = 0; i < 2; ++i) {
    rig.app.on_ui([&] { cancel_record_flow(rig.app, rig.border, rig.hotkey); });
    rig.app.drain();
  }
  EXPECT_EQ(std::ranges::count(rig.app.emitted, std::string("tp://pause"), [](const auto& e) { return e.first; }), 2);
  EXPECT_EQ(std::ranges::count(rig.app.log, std::string("main.maximize")), 2);
  EXPECT_FALSE(rig.border.running());
}

}  // namespace
}  // namespace tarno_lib::session
