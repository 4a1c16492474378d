#include <gtest/gtest.h>
#include <xcb/composite.h>

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <thread>

#include "captured_frames.h"
#include "mirel_capture/excluded_windows.h"
#include "mirel_capture/screen_capture.h"
#include "mirel_testing/services.h"
#include "x11_test_window.h"

namespace mirel_capture {
namespace {

using testing::frame_where;
using testing::next_picture;
using testing::rgb_at;
using testing::TestDisplay;

constexpr uint32_t kPanel = 0x2040E0;

// Whether every pixel of the rectangle (in frame pixels) has one of the colours.
bool only(const CapturedFrame& f, uint32_t x0, uint32_t y0, uint32_t w, uint32_t h,
          std::initializer_list<uint32_t> rgbs) {
  for (uint32_t y = y0; y < y0 + h; ++y)
    for (uint32_t x = x0; x < x0 + w; ++x)
      if (std::find(rgbs.begin(), rgbs.end(), rgb_at(f, x, y)) == rgbs.end()) return false;
  return true;
}

size_t count_of(const CapturedFrame& f, uint32_t rgb) {
  size_t n = 0;
  for (uint32_t y = 0; y < f.height; ++y)
    for (uint32_t x = 0; x < f.width; ++x) n += rgb_at(f, x, y) == rgb;
  return n;
}

// Whether the window is redirected: only then does the server name its picture.
bool redirected(TestDisplay& display, xcb_window_t id) {
  const xcb_pixmap_t named = xcb_generate_id(display.conn());
  const mirel_platform::x11::XcbError error(
      xcb_request_check(display.conn(), xcb_composite_name_window_pixmap_checked(display.conn(), id, named)));
  if (!error) xcb_free_pixmap(display.conn(), named);
  return !error;
}

// A window with no background of its own that its client draws whenever the server asks, as most programs do.
class DrawnWindow {
 public:
  DrawnWindow(TestDisplay& display, int16_t x, int16_t y, uint16_t w, uint16_t h, uint32_t rgb)
      : m_display(display), m_id(xcb_generate_id(display.conn())) {
    xcb_connection_t* c = display.conn();
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const uint32_t values[] = {XCB_BACK_PIXMAP_NONE, XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, m_id, screen->root, x, y, w, h, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXMAP | XCB_CW_EVENT_MASK, values);
    m_gc = xcb_generate_id(c);
    xcb_create_gc(c, m_gc, m_id, XCB_GC_FOREGROUND, &rgb);
    xcb_map_window(c, m_id);
    display.sync();
    draw_exposed();
  }
  ~DrawnWindow() { m_display.destroy(m_id); }
  xcb_window_t id() const { return m_id; }
  // Draws the parts the server reported exposed.
  void draw_exposed() {
    while (mirel_platform::x11::XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(m_display.conn())}) {
      if ((event->response_type & 0x7F) != XCB_EXPOSE) continue;
      const auto* e = reinterpret_cast<const xcb_expose_event_t*>(event.get());
      const xcb_rectangle_t r{int16_t(e->x), int16_t(e->y), e->width, e->height};
      xcb_poly_fill_rectangle(m_display.conn(), m_id, m_gc, 1, &r);
    }
    m_display.sync();
  }

 private:
  TestDisplay& m_display;
  xcb_window_t m_id;
  xcb_gcontext_t m_gc = 0;
};

class WindowExclusionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MIREL_REQUIRE_TEST_SERVICES();
    ASSERT_TRUE(m_display.ok());
    ASSERT_TRUE(display_capture_excludes_windows());
  }
  TestDisplay m_display;
};

// A panel inside a frame window (as a window manager reparents it), between a window below it and one
// over part of it, captured through a region: the frames show what lies around the panel wherever it is,
// also what is drawn under it while it covers it, and show it again once its mark is taken off.
TEST_F(WindowExclusionTest, AMarkedWindowIsPaintedOutOfEveryFrameWhileItIsMarked) {
  constexpr uint32_t kBelow = 0xC04020, kOver = 0x20C040, kRedrawn = 0x30A0A0;
  const xcb_window_t below = m_display.window(200, 200, 600, 400, kBelow);
  const xcb_window_t frame = m_display.window(300, 250, 200, 150, 0x000000);
  const xcb_window_t panel = m_display.window(0, 0, 200, 150, kPanel, frame);
  const xcb_window_t over = m_display.window(450, 300, 100, 50, kOver);
  auto started = start_screen_capture(CaptureRegion{150, 150, 800, 600}, PrimaryDisplay{}, 60, false);
  ASSERT_TRUE(started) << started.error();
  ScreenCapture& capture = *started;
  // Not marked yet: the panel is in the picture.
  auto first = next_picture(capture, 3000);
  ASSERT_TRUE(first);
  EXPECT_EQ(rgb_at(*first, 350 - 150, 300 - 150), kPanel);

  exclude_window(panel);
  auto left_out = frame_where(capture, [](const CapturedFrame& f) { return rgb_at(f, 200, 150) == kBelow; });
  ASSERT_TRUE(left_out);
  EXPECT_EQ(count_of(*left_out, kPanel), 0u);
  // The frame window goes with the panel inside it; the window over the panel stays.
  EXPECT_TRUE(only(*left_out, 300 - 150, 250 - 150, 200, 150, {kBelow, kOver}));
  EXPECT_EQ(rgb_at(*left_out, 470 - 150, 320 - 150), kOver);

  // Drawn only where the panel covers it: nothing changes on the screen, the frames change.
  m_display.fill(below, kRedrawn, 120, 70, 100, 60);
  auto redrawn = frame_where(capture, [](const CapturedFrame& f) { return rgb_at(f, 200, 150) == kRedrawn; });
  ASSERT_TRUE(redrawn);
  EXPECT_EQ(count_of(*redrawn, kPanel), 0u);
  // A still screen with a marked window on it sends no picture more, also while the marked window
  // draws on itself (as the stop bar shows its preview of the capture). A frame read while the redraw
  // came already shows it, and the redraw's own frame may follow it: both go first.
  for (int i = 0; i < 3 && next_picture(capture, 300); ++i) {
  }
  EXPECT_FALSE(next_picture(capture, 600));
  m_display.fill(panel, 0x102030);
  EXPECT_FALSE(next_picture(capture, 600));

  m_display.move(frame, 560, 420);
  auto moved = frame_where(capture, [](const CapturedFrame& f) { return rgb_at(f, 620 - 150, 480 - 150) == kBelow; });
  ASSERT_TRUE(moved);
  EXPECT_EQ(count_of(*moved, kPanel), 0u);
  EXPECT_EQ(rgb_at(*moved, 350 - 150, 300 - 150), kRedrawn) << "where the panel was";

  include_window(panel);
  EXPECT_FALSE(is_window_excluded(panel));
  auto back = frame_where(capture, [](const CapturedFrame& f) { return rgb_at(f, 620 - 150, 480 - 150) == 0x102030; });
  EXPECT_TRUE(back);
  ASSERT_TRUE(stop_screen_capture(capture));
  for (xcb_window_t w : {over, frame, below}) m_display.destroy(w);
}

// Dragged about over a screen that changes all over (as a user moves the stop bar over a video), a
// marked window is in no frame: wherever it was while a frame was read is painted out.
TEST_F(WindowExclusionTest, AMarkedWindowMovedAboutIsInNoFrame) {
  const xcb_window_t below = m_display.window(0, 0, 1920, 1080, 0x406040);
  const xcb_window_t panel = m_display.window(100, 100, 300, 200, kPanel);
  exclude_window(panel);
  auto started = start_screen_capture(std::nullopt, PrimaryDisplay{}, 60, false);
  ASSERT_TRUE(started) << started.error();
  ScreenCapture& capture = *started;
  // The moves come from a connection of their own, so they fall between the capture's requests.
  TestDisplay mover;
  ASSERT_TRUE(mover.ok());
  size_t frames = 0, showing = 0;
  for (int step = 0; step < 120; ++step) {
    const uint32_t at[] = {uint32_t(100 + (step * 37) % 1500), uint32_t(100 + (step * 23) % 800)};
    xcb_configure_window(mover.conn(), panel, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, at);
    const uint32_t colour = 0x406040 + uint32_t(step % 2) * 0x20;
    xcb_change_window_attributes(mover.conn(), below, XCB_CW_BACK_PIXEL, &colour);
    xcb_clear_area(mover.conn(), 0, below, 0, 0, 0, 0);
    xcb_flush(mover.conn());
    while (auto frame = capture.frames.try_recv()) {
      if (frame->unchanged) continue;
      ++frames;
      showing += count_of(*frame, kPanel) > 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
  }
  mover.sync();
  while (auto frame = next_picture(capture, 300)) {
    ++frames;
    showing += count_of(*frame, kPanel) > 0;
  }
  EXPECT_GT(frames, 20u);
  EXPECT_EQ(showing, 0u) << "of " << frames << " frames";
  ASSERT_TRUE(stop_screen_capture(capture));
  include_window(panel);
  for (xcb_window_t w : {panel, below}) m_display.destroy(w);
}

// Without a compositing manager the server shows a window of depth 32 with its alpha ignored; a marked
// window over it is painted out with the same pixels, and a window marked while hidden stays out when it
// is shown.
TEST_F(WindowExclusionTest, AWindowOfAnotherDepthBelowAndAMarkedWindowShownLater) {
  auto argb = m_display.argb_window(100, 600, 300, 200, 0x80406080);
  ASSERT_TRUE(argb);
  const xcb_window_t panel = m_display.window(150, 650, 100, 80, kPanel);
  xcb_unmap_window(m_display.conn(), panel);
  m_display.sync();
  exclude_window(panel);
  auto started = start_screen_capture(std::nullopt, PrimaryDisplay{}, 60, false);
  ASSERT_TRUE(started) << started.error();
  ScreenCapture& capture = *started;
  auto first = next_picture(capture, 3000);
  ASSERT_TRUE(first);
  const uint32_t shown = rgb_at(*first, 200, 700);
  EXPECT_EQ(shown, 0x406080u);

  xcb_map_window(m_display.conn(), panel);
  m_display.sync();
  // Whatever frames the map brings, the one after a change elsewhere shows no panel.
  const xcb_window_t elsewhere = m_display.window(1500, 100, 50, 50, 0xA0A000);
  auto later = frame_where(capture, [](const CapturedFrame& f) { return rgb_at(f, 1520, 120) == 0xA0A000; });
  ASSERT_TRUE(later);
  EXPECT_EQ(count_of(*later, kPanel), 0u);
  EXPECT_EQ(rgb_at(*later, 200, 700), shown);
  ASSERT_TRUE(stop_screen_capture(capture));
  include_window(panel);
  for (xcb_window_t w : {elsewhere, panel, *argb}) m_display.destroy(w);
}

// Only the windows near a marked one are redirected. One that jumps under it shows there in the frames
// once it has drawn what the marked window hid (what lies below it until then, never the marked window),
// and one moved away is let go, the frames showing what is under the marked window again.
TEST_F(WindowExclusionTest, AWindowMovedUnderAMarkedOneAndAwayIsPaintedAndRedirectedOnlyWhileNear) {
  constexpr uint32_t kBelow = 0xC04020, kDrawn = 0x11AA33;
  const xcb_window_t below = m_display.window(1300, 200, 500, 300, kBelow);
  TestDisplay app;
  ASSERT_TRUE(app.ok());
  DrawnWindow drawn(app, 100, 600, 200, 200, kDrawn);
  const xcb_window_t panel = m_display.window(1400, 300, 300, 300, kPanel);
  exclude_window(panel);
  auto started = start_screen_capture(std::nullopt, PrimaryDisplay{}, 60, false);
  ASSERT_TRUE(started) << started.error();
  ScreenCapture& capture = *started;
  size_t pictures = 0, showing = 0;
  // Takes pictures until one satisfies pred, the window drawing as asked meanwhile unless it is slow.
  auto picture_where = [&](auto pred, bool slow = false) -> std::optional<CapturedFrame> {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(slow ? 400 : 3000);
    while (std::chrono::steady_clock::now() < until) {
      if (!slow) drawn.draw_exposed();
      auto frame = next_picture(capture, 50);
      if (!frame) continue;
      ++pictures;
      showing += count_of(*frame, kPanel) > 0;
      if (pred(*frame)) return frame;
    }
    return std::nullopt;
  };
  ASSERT_TRUE(picture_where([](const CapturedFrame& f) { return rgb_at(f, 1500, 350) == kBelow; }));
  EXPECT_TRUE(redirected(m_display, below));
  EXPECT_FALSE(redirected(m_display, drawn.id())) << "far from the marked window";

  app.move(drawn.id(), 1450, 350);
  // Until it draws what was hidden, the frames show what lies below it there.
  const size_t before = pictures;
  picture_where([](const CapturedFrame&) { return false; }, true);
  EXPECT_GT(pictures, before);
  auto under = picture_where([](const CapturedFrame& f) { return rgb_at(f, 1550, 450) == kDrawn; });
  ASSERT_TRUE(under);
  EXPECT_TRUE(only(*under, 1450, 350, 200, 200, {kDrawn}));
  EXPECT_EQ(rgb_at(*under, 1500, 320), kBelow);
  EXPECT_TRUE(redirected(m_display, drawn.id()));

  app.move(drawn.id(), 100, 600);
  auto away = picture_where([](const CapturedFrame& f) {
    return rgb_at(f, 1550, 450) == kBelow && rgb_at(f, 1550, 560) != kDrawn && rgb_at(f, 150, 650) == kDrawn;
  });
  ASSERT_TRUE(away);
  EXPECT_FALSE(redirected(m_display, drawn.id())) << "let go once away";
  EXPECT_EQ(showing, 0u) << "of " << pictures << " pictures";
  ASSERT_TRUE(stop_screen_capture(capture));
  include_window(panel);
  for (xcb_window_t w : {panel, below}) m_display.destroy(w);
}

}  // namespace
}  // namespace mirel_capture
