#include "tarno_lib/session/take_project.h"

#include <gtest/gtest.h>

#include "mirel_project/project_file.h"
#include "mirel_zoom/edit.h"

namespace tarno_lib::session {
namespace {

using mirel_input::RawInputEvent;
using mirel_project::CameraCorner;
using mirel_project::InputEvent;
using mirel_project::KeyTap;
using mirel_project::MouseButton;

constexpr int64_t kFreq = 1'000;  // ticks are milliseconds here
constexpr int64_t kStart = 10'000;

RawInputEvent move(int64_t ms, int32_t x, int32_t y) { return {mirel_input::kRawMove, 0, 0, 0, kStart + ms, x, y}; }
RawInputEvent down(int64_t ms, uint8_t button, int32_t x, int32_t y) {
  return {mirel_input::kRawButtonDown, button, 0, 0, kStart + ms, x, y};
}
RawInputEvent up(int64_t ms, uint8_t button) { return {mirel_input::kRawButtonUp, button, 0, 0, kStart + ms, 0, 0}; }
RawInputEvent wheel(int64_t ms, int32_t delta, int32_t x, int32_t y) {
  return {mirel_input::kRawWheel, 0, 0, delta, kStart + ms, x, y};
}
RawInputEvent key(int64_t ms, uint16_t vk, bool pressed = true) {
  return {pressed ? mirel_input::kRawKeyDown : mirel_input::kRawKeyUp, 0, vk, 0, kStart + ms, 0, 0};
}

// A take of a 200 x 100 region at (50, 20) of a display whose origin is (1000, 0).
TakeMaterial material() {
  TakeMaterial m;
  m.start_tick = kStart;
  m.frequency = kFreq;
  m.duration = 10.0;
  m.frames = 300;
  m.first_width = 200;
  m.first_height = 100;
  m.geometry = {1000, 0, mirel_platform::Rect<int32_t>{50, 20, 200, 100}};
  return m;
}

TEST(TakeProject, ConvertsEventsAgainstTheCaptureRectangle) {
  const auto rect = capture_rect(material().geometry, 200, 100);
  EXPECT_EQ(rect, (mirel_platform::Rect<int32_t>{1050, 20, 200, 100}));
  EXPECT_EQ(capture_rect({-1920, 0, std::nullopt}, 1920, 1080), (mirel_platform::Rect<int32_t>{-1920, 0, 1920, 1080}));

  const std::vector<RawInputEvent> raw = {
      move(0, 1150, 70),      down(500, 0, 1050, 20),     up(600, 0),    down(700, 3, 1250, 120), down(800, 4, 0, 0),
      down(900, 2, 1100, 45), wheel(1000, -120, 1000, 0), key(1100, 65), key(1200, 65, false),    key(1300, 16)};
  const std::vector<InputEvent> want = {
      {InputEvent::Move{0.0, {0.5, 0.5}}},
      {InputEvent::Click{0.5, {0.0, 0.0}, MouseButton::Left}},
      {InputEvent::Click{0.7, {1.0, 1.0}, MouseButton::Other}},
      {InputEvent::Click{0.8, {-5.25, -0.2}, MouseButton::Other}},
      {InputEvent::Click{0.9, {0.25, 0.25}, MouseButton::Middle}},
      {InputEvent::Scroll{1.0, {-0.25, -0.2}, -120.0}},
      {InputEvent::KeyType{1.1}},
      {InputEvent::KeyType{1.3}},
  };
  EXPECT_EQ(convert_events(raw, rect, kStart, kFreq), want);
  // A frequency below 2 divides by 1.
  EXPECT_EQ(convert_events({key(3, 65)}, rect, kStart, 0)[0], (InputEvent{InputEvent::KeyType{3.0}}));
}

TEST(TakeProject, KeyTapsShowShortcutsAndAFewBareKeys) {
  struct Case {
    const char* what;
    std::vector<RawInputEvent> raw;
    std::vector<KeyTap> taps;
  } cases[] = {
      {"plain letters", {key(0, 72), key(100, 73)}, {}},
      {"Ctrl+C", {key(0, 17), key(100, 67), key(150, 17, false), key(200, 67)}, {{0.1, "Ctrl+C"}}},
      {"Ctrl+Shift+S", {key(0, 162), key(10, 160), key(100, 83)}, {{0.1, "Ctrl+Shift+S"}}},
      {"prefix order",
       {key(0, 160), key(1, 164), key(2, 163), key(3, 91), key(100, 112)},
       {{0.1, "Win+Ctrl+Alt+Shift+F1"}}},
      {"Shift+Tab is bare", {key(0, 16), key(100, 9)}, {{0.1, "Tab"}}},
      {"bare keys",
       {key(0, 13), key(1000, 27), key(2000, 46), key(3000, 37), key(4000, 123), key(5000, 32), key(6000, 8)},
       {{0.0, "Enter"}, {1.0, "Esc"}, {2.0, "Del"}, {3.0, "\u2190"}, {4.0, "F12"}}},
      {"Ctrl+Shift+X and Z give none",
       {key(0, 17), key(1, 16), key(100, 88), key(200, 90), key(300, 89)},
       {{0.3, "Ctrl+Shift+Y"}}},
      {"Ctrl+X alone does", {key(0, 17), key(100, 88)}, {{0.1, "Ctrl+X"}}},
      {"Enter twice within 0.4 s", {key(0, 13), key(400, 13)}, {{0.0, "Enter"}}},
      {"Enter twice 0.6 s apart", {key(0, 13), key(600, 13)}, {{0.0, "Enter"}, {0.6, "Enter"}}},
      {"outside the take", {key(-1, 13), key(10'001, 13), key(10'000, 9)}, {{10.0, "Tab"}}},
      {"keys without a label", {key(0, 17), key(100, 222), key(200, 48)}, {{0.2, "Ctrl+0"}}},
      {"punctuation", {key(0, 17), key(1, 187), key(2, 192)}, {{0.001, "Ctrl++"}, {0.002, "Ctrl+`"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(key_taps(c.raw, kStart, kFreq, 10.0), c.taps) << c.what;
}

TEST(TakeProject, PausesLongerThanAFiftiethOfASecondBecomeCuts) {
  const std::vector<PauseInterval> pauses = {
      {kStart + 5'000, kStart + 5'050},                                      // exactly 0.05 s
      {kStart + 6'000, std::nullopt},                                        // open at the stop
      {kStart - 500, kStart + 1'000},                                        // began before the take
      {kStart + 2'000, kStart + 3'500}, {kStart + 11'000, kStart + 12'000},  // after the last frame
  };
  const std::vector<mirel_project::Trim> want = {{0.0, 1.0}, {2.0, 3.5}, {6.0, 10.0}};
  EXPECT_EQ(pause_cuts(pauses, kStart, kFreq, 10.0), want);
}

TEST(TakeProject, CameraGoesToTheQuietestCorner) {
  auto click = [](double x, double y) { return InputEvent{InputEvent::Click{0, {x, y}, MouseButton::Left}}; };
  auto scroll = [](double x, double y) { return InputEvent{InputEvent::Scroll{0, {x, y}, 1}}; };
  auto mark = [](double x, double y) { return InputEvent{InputEvent::ZoomMark{0, {x, y}}}; };
  auto drag = [](double x, double y) { return InputEvent{InputEvent::DragStart{0, {x, y}}}; };
  auto moved = [](double x, double y) { return InputEvent{InputEvent::Move{0, {x, y}}}; };
  EXPECT_EQ(quietest_corner({}), CameraCorner::top_left);
  EXPECT_EQ(quietest_corner({moved(0.1, 0.1), InputEvent{InputEvent::KeyType{0}}}), CameraCorner::top_left);
  EXPECT_EQ(quietest_corner({click(0.1, 0.1)}), CameraCorner::top_right);
  EXPECT_EQ(quietest_corner({click(0.1, 0.1), scroll(0.5, 0.1)}), CameraCorner::bottom_left);
  // Bottom-right busy: another corner wins.
  EXPECT_EQ(quietest_corner({click(0.9, 0.9), click(0.6, 0.7)}), CameraCorner::top_left);
  // Weights: TL one click (3), TR a drag (2) and a mark (1), BL three scrolls, BR a click.
  EXPECT_EQ(quietest_corner({click(0.1, 0.1), drag(0.7, 0.2), mark(0.8, 0.1), scroll(0.1, 0.6), scroll(0.1, 0.6),
                             scroll(0.1, 0.6), click(0.9, 0.9), moved(0.9, 0.9)}),
            CameraCorner::top_left);
  EXPECT_EQ(quietest_corner({click(0.1, 0.1), drag(0.7, 0.2), scroll(0.1, 0.6), scroll(0.1, 0.6), scroll(0.1, 0.6),
                             click(0.9, 0.9)}),
            CameraCorner::top_right);
}

TEST(TakeProject, MarkerPressesMergeWithHookMarks) {
  TakeMaterial m = material();
  // A Ctrl+Shift+Z seen by the hooks at 2.0 s with the pointer at the centre.
  m.raw_events = {move(1'900, 1150, 70), key(1'950, 17), key(1'960, 16), key(2'000, 90)};
  m.marker_presses = {
      {kStart + 2'100, 1150, 70},   // the same press seen by the zoom-key thread
      {kStart + 5'000, 0, 500},     // outside the region: clamped to the edge
      {kStart + 5'200, 1150, 70},   // 0.2 s after another press: kept
      {kStart - 1, 1150, 70},       // before the take
      {kStart + 10'001, 1150, 70},  // after the last frame
  };
  const FinishedTake take = build_finished_project(m);
  std::vector<InputEvent> marks;
  for (const InputEvent& e : take.project.events) {
    if (std::holds_alternative<InputEvent::ZoomMark>(e.value)) marks.push_back(e);
  }
  const std::vector<InputEvent> want = {{InputEvent::ZoomMark{2.0, {0.5, 0.5}}},
                                        {InputEvent::ZoomMark{5.0, {0.0, 1.0}}},
                                        {InputEvent::ZoomMark{5.2, {0.5, 0.5}}}};
  EXPECT_EQ(marks, want);
  // Marks sorted in among the other events.
  for (size_t i = 1; i < take.project.events.size(); ++i) {
    EXPECT_LE(take.project.events[i - 1].t(), take.project.events[i].t());
  }
  // The marks plan the take's zoom segments.
  EXPECT_EQ(take.zooms, take.project.zooms.size());
  EXPECT_GT(take.zooms, 0u);
}

TEST(TakeProject, PressesAndKeysOnTheProgramsOwnWindowsShowNowhere) {
  TakeMaterial m = material();
  const auto own = [](RawInputEvent e) {
    e.own_window = true;
    return e;
  };
  // A click on the desktop at 1 s; then, on the stop bar, Ctrl+Enter and the Stop button's press;
  // Ctrl+Shift+Z typed there still marks a zoom.
  m.raw_events = {down(1'000, 0, 1100, 40),
                  up(1'100, 0),
                  own(key(2'000, 17)),
                  own(key(2'100, 13)),
                  key(2'200, 17, false),
                  own(key(3'000, 17)),
                  own(key(3'010, 16)),
                  own(key(3'020, 90)),
                  key(3'100, 17, false),
                  key(3'110, 16, false),
                  own(down(9'800, 0, 1240, 110)),
                  up(9'900, 0)};
  const FinishedTake take = build_finished_project(m);
  std::vector<InputEvent> shown;
  for (const InputEvent& e : take.project.events) {
    if (!std::holds_alternative<InputEvent::Move>(e.value)) shown.push_back(e);
  }
  const std::vector<InputEvent> want = {{InputEvent::Click{1.0, {0.25, 0.2}, MouseButton::Left}},
                                        {InputEvent::ZoomMark{3.02, {0.0, 0.0}}}};
  EXPECT_EQ(shown, want);
  EXPECT_EQ(take.project.key_taps, std::vector<KeyTap>{});
  // Zooms planned from clicks: none at the Stop button's press.
  mirel_project::ZoomConfig clicks = take.project.zoom_config;
  clicks.auto_zoom_on_click = true;
  const auto zooms = mirel_zoom::edit::plan_auto_zooms(take.project.events, 10.0, clicks);
  ASSERT_EQ(zooms.size(), 2u);
  for (const auto& zoom : zooms) EXPECT_LT(zoom.start, 9.0);
}

TEST(TakeProject, FinishedProjectCarriesTheTakeAndItsDefaults) {
  TakeMaterial m = material();
  m.raw_events = {move(100, 1100, 40), down(200, 0, 1100, 40), key(300, 17), key(400, 67)};
  m.pauses = {{kStart + 4'000, kStart + 5'000}};
  m.audio = {{mirel_project::AudioSource::mic}, {mirel_project::AudioSource::system}};
  m.camera_has_frames = true;
  m.zoom_amount = 2.5;
  m.defaults = {.show_clicks = true, .show_keys = true, .frame = initial_frame_style(), .denoise = true};
  m.defaults.frame.padding = 0.04;
  m.pointer_shown = false;
  m.smooth_pointer = true;
  const FinishedTake take = build_finished_project(m);
  const mirel_project::Project& p = take.project;
  EXPECT_EQ(p.source, (mirel_project::SourceInfo{"", 200, 100, 30.0, 10.0}));
  EXPECT_EQ(p.zoom_config.amount, 2.5);
  EXPECT_EQ(p.zoom_config.hold, mirel_project::ZoomConfig{}.hold);
  EXPECT_EQ(p.events.size(), 4u);
  EXPECT_EQ(p.cuts, (std::vector<mirel_project::Trim>{{4.0, 5.0}}));
  EXPECT_EQ(p.key_taps, (std::vector<KeyTap>{{0.4, "Ctrl+C"}}));
  EXPECT_TRUE(p.show_clicks);
  EXPECT_TRUE(p.show_keys);
  EXPECT_FALSE(p.click_sound);
  EXPECT_EQ(p.frame.padding, 0.04);
  EXPECT_TRUE(p.audio[0].denoise);
  EXPECT_FALSE(p.audio[1].denoise);
  EXPECT_FALSE(p.pointer_captured);
  ASSERT_TRUE(p.cursor);
  EXPECT_EQ(p.cursor->size, 1.5f);
  EXPECT_EQ(p.cursor->smoothing, 0.05f);
  ASSERT_TRUE(p.camera);
  EXPECT_EQ(p.camera->corner, CameraCorner::top_right);
  EXPECT_EQ(p.camera->size, 0.28f);
  EXPECT_TRUE(p.camera->auto_place);
  EXPECT_EQ(p.aspect, mirel_project::Aspect::Original);
  EXPECT_TRUE(p.motion_blur);
  // The camera path runs at the take's frame rate over its whole length.
  EXPECT_EQ(take.camera_path.rate, 30.0);
  EXPECT_EQ(take.camera_path.samples.size(), 301u);
  // It reads back as it was written.
  auto loaded = mirel_project::load_project(mirel_project::save_project(p));
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(*loaded, p);
}

TEST(TakeProject, AOneFrameTakeKeepsItsConvertedEvents) {
  TakeMaterial m = material();
  m.duration = 0.0;
  m.frames = 1;
  m.raw_events = {move(500, 1100, 40), key(600, 13), key(0, 13, false), key(700, 17), key(710, 16), key(720, 90)};
  m.marker_presses = {{kStart + 800, 1100, 40}, {kStart, 1100, 40}};
  m.camera_has_frames = false;
  const FinishedTake take = build_finished_project(m);
  EXPECT_EQ(take.project.source.fps, 60.0);
  EXPECT_EQ(take.camera_path.rate, 60.0);
  EXPECT_TRUE(take.project.key_taps.empty());
  EXPECT_FALSE(take.project.camera);
  EXPECT_FALSE(take.project.cursor);
  size_t marks = 0;
  for (const InputEvent& e : take.project.events) marks += std::holds_alternative<InputEvent::ZoomMark>(e.value);
  // The hook mark at 0.72 s stays, the press at 0.8 s is dropped, the press at 0 s is kept.
  EXPECT_EQ(marks, 2u);
  EXPECT_EQ(take.project.events.size(), 2u + 5u);
}

TEST(TakeProject, FirstProjectHasTheRegionSizeAndThePointerFlags) {
  ProjectDefaults defaults{.show_clicks = true, .show_keys = false, .frame = initial_frame_style(), .denoise = true};
  mirel_project::Project with_region =
      first_project({0, 0, mirel_platform::Rect<int32_t>{10, 10, 1280, 720}}, defaults, true, true);
  EXPECT_EQ(with_region.source, (mirel_project::SourceInfo{"", 1280, 720, 0.0, 0.0}));
  ASSERT_TRUE(with_region.cursor);
  EXPECT_EQ(with_region.cursor->size, 1.5f);
  EXPECT_TRUE(with_region.show_clicks);
  mirel_project::Project whole = first_project({0, 0, std::nullopt}, defaults, false, false);
  EXPECT_EQ(whole.source.width, 0u);
  EXPECT_EQ(whole.source.height, 0u);
  EXPECT_FALSE(whole.cursor);
  EXPECT_FALSE(whole.pointer_captured);
  EXPECT_TRUE(whole.audio.empty());
}

}  // namespace
}  // namespace tarno_lib::session
