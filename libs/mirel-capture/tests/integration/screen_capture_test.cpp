#include "mirel_capture/screen_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "captured_frames.h"
#include "mirel_testing/log_capture.h"
#include "mirel_testing/services.h"
#include "x11_test_window.h"

namespace mirel_capture {
namespace {

using testing::frame_where;
using testing::rgb_at;
using testing::TestDisplay;

// The times of the next `count` unchanged slots a still screen sends (within 10 s), each of the
// picture's size and without pixels; none when one of them is not, or when they do not come.
std::optional<std::vector<int64_t>> unchanged_slots(ScreenCapture& capture, uint32_t width, uint32_t height,
                                                    size_t count) {
  std::vector<int64_t> times;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (times.size() < count && std::chrono::steady_clock::now() < until) {
    auto frame = capture.frames.recv_timeout(20);
    if (!frame || !frame->unchanged) continue;
    if (!frame->pixels.empty() || frame->width != width || frame->height != height) return std::nullopt;
    times.push_back(frame->timestamp);
  }
  if (times.size() < count) return std::nullopt;
  return times;
}

// The entries come one a slot: never two within three quarters of a slot (a slot read late keeps the
// cadence), and a quarter of them or more within half a slot of it (a busy machine wakes the loop late
// now and then, and a late slot gets no second entry).
void expect_one_a_slot(const std::vector<int64_t>& times, int fps) {
  std::vector<double> gaps;
  for (size_t i = 1; i < times.size(); ++i) gaps.push_back(double(times[i] - times[i - 1]) * fps / 1e9);
  std::sort(gaps.begin(), gaps.end());
  ASSERT_FALSE(gaps.empty());
  EXPECT_GE(gaps.front(), 0.7);
  EXPECT_LE(gaps[gaps.size() / 4], 1.5);
}

void move_pointer(int x, int y) {
  ASSERT_EQ(std::system(("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y)).c_str()), 0);
}

bool wait_closed(ScreenCapture& capture, int timeout_ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < until) {
    auto frame = capture.frames.recv_timeout(50);
    if (!frame && frame.error() == "channel is empty and sending half is closed") return true;
  }
  return false;
}

class ScreenCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MIREL_REQUIRE_TEST_SERVICES();
    ASSERT_TRUE(m_display.ok());
  }
  TestDisplay m_display;
};

TEST_F(ScreenCaptureTest, DisplayCaptureSeesAnotherClientsWindowAndThePointerWhereItWasMoved) {
  move_pointer(1800, 1000);
  const xcb_window_t w = m_display.window(400, 300, 400, 300, 0xE01010);
  m_display.white_pointer(w);
  auto started = start_screen_capture(std::nullopt, PrimaryDisplay{}, 60, true);
  ASSERT_TRUE(started) << started.error();
  ScreenCapture& capture = *started;
  EXPECT_FALSE(capture.graphics_capture());
  auto red = frame_where(capture, [](const CapturedFrame& f) { return rgb_at(f, 450, 350) == 0xE01010; });
  ASSERT_TRUE(red);
  EXPECT_EQ(red->width, 1920u);
  EXPECT_EQ(red->height, 1080u);

  // The pointer over the red window shows as non-red pixels next to where it was moved, and nowhere it
  // was before: the buffers it was drawn into are refreshed there when they are handed out again.
  auto pointer_near = [](const CapturedFrame& f, uint32_t px, uint32_t py) {
    for (uint32_t y = py - 20; y < py + 20; ++y)
      for (uint32_t x = px - 20; x < px + 20; ++x)
        if (rgb_at(f, x, y) != 0xE01010) return true;
    return false;
  };
  move_pointer(600, 450);
  auto with_pointer = frame_where(capture, [&](const CapturedFrame& f) { return pointer_near(f, 600, 450); });
  EXPECT_TRUE(with_pointer);
  with_pointer.reset();
  move_pointer(700, 550);
  for (int i = 0; i < 10; ++i) {
    auto moved = frame_where(capture, [&](const CapturedFrame& f) { return pointer_near(f, 700, 550); });
    ASSERT_TRUE(moved) << i;
    EXPECT_FALSE(pointer_near(*moved, 600, 450)) << i;
    move_pointer(701 - (i % 2), 550);
  }
  auto stopped = stop_screen_capture(capture);
  ASSERT_TRUE(stopped) << stopped.error();
  EXPECT_GE(stopped->frames, 2u);
  EXPECT_TRUE(wait_closed(capture, 2000));
  m_display.destroy(w);
}

// A still screen sends its picture once and then an unchanged entry at each slot, about 60 a second.
TEST_F(ScreenCaptureTest, StillScreenSendsOnlyUnchangedSlotsAfterItsPictureAndAChangeIsSeenInTheRegion) {
  const xcb_window_t w = m_display.window(100, 100, 200, 200, 0x2050A0);
  auto region = capture_region(120, 120, 100, 80);
  ASSERT_TRUE(region);
  auto started = start_screen_capture(*region, PrimaryDisplay{}, 60, false);
  ASSERT_TRUE(started) << started.error();
  ScreenCapture& capture = *started;
  auto first = capture.frames.recv_timeout(3000);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->width, 100u);
  EXPECT_EQ(first->height, 80u);
  EXPECT_EQ(rgb_at(*first, 0, 0), 0x2050A0u);
  const auto still = unchanged_slots(capture, 100, 80, 30);
  ASSERT_TRUE(still);
  for (size_t i = 1; i < still->size(); ++i) EXPECT_GT((*still)[i], (*still)[i - 1]);
  expect_one_a_slot(*still, 60);

  m_display.fill(w, 0x30C030);
  auto green = frame_where(capture, [](const CapturedFrame& f) { return rgb_at(f, 50, 40) == 0x30C030; });
  EXPECT_TRUE(green);
  auto stopped = stop_screen_capture(capture);
  ASSERT_TRUE(stopped) << stopped.error();
  EXPECT_EQ(stopped->dropped, 0u);
  EXPECT_EQ(stop_screen_capture(capture), stopped);
  EXPECT_TRUE(wait_closed(capture, 2000));
  m_display.destroy(w);
}

// A window steps down the screen; every frame shows it where it was at that moment and nowhere it was
// before, whether the consumer lets each frame go (its buffer is refreshed and handed out again) or keeps
// them all (more than the capture lends out at once), and a kept frame never changes afterwards. A still
// window beside it, on the same rows, is in every frame: only the changed boxes are read again.
TEST_F(ScreenCaptureTest, EachFrameShowsItsMomentWhetherEarlierFramesAreKeptOrLetGo) {
  constexpr uint32_t kColour = 0xC03080, kStill = 0x20A040;
  constexpr int kSteps = 16;
  auto top_of = [](int step) { return uint32_t(20 + 60 * step); };
  const xcb_window_t still = m_display.window(1200, 0, 100, 1000, kStill);
  // How many of the latest frames the consumer holds: none, a few (a buffer comes back several reads
  // behind), or all of them.
  for (const size_t hold : {size_t{0}, size_t{3}, size_t{kSteps}}) {
    SCOPED_TRACE("frames held: " + std::to_string(hold));
    const bool keep = hold == kSteps;
    const xcb_window_t w = m_display.window(300, int32_t(top_of(0)), 200, 50, kColour);
    auto started = start_screen_capture(std::nullopt, PrimaryDisplay{}, 60, false);
    ASSERT_TRUE(started) << started.error();
    ScreenCapture& capture = *started;
    std::vector<CapturedFrame> kept;
    for (int step = 0; step < kSteps; ++step) {
      if (step > 0) m_display.move(w, 300, int32_t(top_of(step)));
      auto frame =
          frame_where(capture, [&](const CapturedFrame& f) { return rgb_at(f, 400, top_of(step) + 25) == kColour; });
      ASSERT_TRUE(frame) << "step " << step;
      for (int before = 0; before < step; ++before) {
        EXPECT_NE(rgb_at(*frame, 400, top_of(before) + 25), kColour) << "step " << step << " still shows " << before;
      }
      EXPECT_EQ(rgb_at(*frame, 1250, top_of(step) + 25), kStill) << "step " << step;
      if (hold > 0) kept.push_back(std::move(*frame));
      if (!keep && kept.size() > hold) kept.erase(kept.begin());
    }
    for (int step = 0; keep && step < int(kept.size()); ++step) {
      EXPECT_EQ(rgb_at(kept[size_t(step)], 400, top_of(step) + 25), kColour) << "kept frame " << step << " changed";
      EXPECT_EQ(rgb_at(kept[size_t(step)], 1250, top_of(step) + 25), kStill) << "kept frame " << step;
      if (step + 1 < kSteps) {
        EXPECT_NE(rgb_at(kept[size_t(step)], 400, top_of(step + 1) + 25), kColour);
      }
    }
    ASSERT_TRUE(stop_screen_capture(capture));
    EXPECT_TRUE(wait_closed(capture, 2000));
    m_display.destroy(w);
  }
  m_display.destroy(still);
}

TEST_F(ScreenCaptureTest, RegionStartingOutsideTheDisplayClosesTheChannelWithoutFramesAndLogsWhy) {
  auto& log = mirel_testing::LogCapture::get();
  log.clear();
  auto started = start_screen_capture(CaptureRegion{5000, 0, 100, 100}, PrimaryDisplay{}, 60, false);
  ASSERT_TRUE(started) << started.error();
  ScreenCapture& capture = *started;
  EXPECT_TRUE(wait_closed(capture, 3000));
  bool logged = false;
  for (const auto& e : log.events()) {
    logged |= e.level == mirel_platform::log::Level::Error && e.target == "mirel_capture::capture" &&
              e.message == "screen capture stopped: capture region 5000,0 100x100 lies outside the 1920x1080 image";
  }
  EXPECT_TRUE(logged);
  auto stopped = stop_screen_capture(capture);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error(), "screen capture stopped: capture region 5000,0 100x100 lies outside the 1920x1080 image");
}

TEST_F(ScreenCaptureTest, ProbeAnswersForTheTestDisplay) {
  EXPECT_TRUE(probe_duplication(std::nullopt));
  EXPECT_TRUE(probe_duplication("no-such-output"));  // falls back to the primary display
}

TEST_F(ScreenCaptureTest, UnknownDisplayNameCapturesThePrimaryDisplay) {
  auto started = start_screen_capture(std::nullopt, NamedDisplay{"no-such-output"}, 30, false);
  ASSERT_TRUE(started) << started.error();
  ScreenCapture& capture = *started;
  auto frame = capture.frames.recv_timeout(3000);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->width, 1920u);
  EXPECT_TRUE(stop_screen_capture(capture));
}

TEST_F(ScreenCaptureTest, CoveredWindowIsCapturedWholeAndClosingItEndsTheCapture) {
  const xcb_window_t covered = m_display.window(700, 200, 300, 200, 0xC02020);
  const xcb_window_t cover = m_display.window(750, 250, 120, 100, 0x2020C0);
  auto started = start_screen_capture(std::nullopt, WindowHandle{covered}, 60, false);
  ASSERT_TRUE(started) << started.error();
  ScreenCapture& capture = *started;
  EXPECT_TRUE(capture.graphics_capture());
  auto frame = capture.frames.recv_timeout(3000);
  ASSERT_TRUE(frame);
  ASSERT_EQ(frame->width, 300u);
  ASSERT_EQ(frame->height, 200u);
  size_t not_red = 0;
  for (uint32_t y = 0; y < 200; ++y)
    for (uint32_t x = 0; x < 300; ++x) not_red += rgb_at(*frame, x, y) != 0xC02020;
  EXPECT_EQ(not_red, 0u);
  // While it is still, each slot has its unchanged entry.
  const auto still = unchanged_slots(capture, 300, 200, 15);
  ASSERT_TRUE(still);
  expect_one_a_slot(*still, 60);

  // A region crops the window's own picture.
  m_display.fill(covered, 0x10A010);
  auto green = frame_where(capture, [](const CapturedFrame& f) { return rgb_at(f, 60, 60) == 0x10A010; });
  EXPECT_TRUE(green);
  // A frame held meanwhile keeps its picture, also once the capture has ended.
  EXPECT_EQ(rgb_at(*frame, 60, 60), 0xC02020u);

  m_display.destroy(covered);
  EXPECT_TRUE(wait_closed(capture, 2000));
  EXPECT_TRUE(stop_screen_capture(capture));  // a closed window ends the capture without error
  m_display.destroy(cover);
  EXPECT_EQ(rgb_at(*frame, 60, 60), 0xC02020u);
  EXPECT_EQ(rgb_at(*green, 60, 60), 0x10A010u);
}

TEST_F(ScreenCaptureTest, WindowThatIsNotCapturableClosesTheChannelAtOnce) {
  auto started = start_screen_capture(std::nullopt, WindowHandle{0x7FFFFFF}, 60, false);
  ASSERT_TRUE(started) << started.error();
  ScreenCapture& capture = *started;
  EXPECT_TRUE(capture.graphics_capture());
  EXPECT_TRUE(wait_closed(capture, 2000));
  auto stopped = stop_screen_capture(capture);
  ASSERT_FALSE(stopped);
  EXPECT_TRUE(stopped.error().starts_with("screen capture stopped: capture window ")) << stopped.error();
}

TEST_F(ScreenCaptureTest, RegionOnAWindowCropsItsPicture) {
  const xcb_window_t w = m_display.window(300, 600, 200, 100, 0x808000);
  auto started = start_screen_capture(CaptureRegion{150, 50, 500, 500}, WindowHandle{w}, 60, false);
  ASSERT_TRUE(started) << started.error();
  ScreenCapture& capture = *started;
  auto frame = capture.frames.recv_timeout(3000);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->width, 50u);
  EXPECT_EQ(frame->height, 50u);
  EXPECT_TRUE(stop_screen_capture(capture));
  EXPECT_TRUE(wait_closed(capture, 2000));
  m_display.destroy(w);
}

}  // namespace
}  // namespace mirel_capture
