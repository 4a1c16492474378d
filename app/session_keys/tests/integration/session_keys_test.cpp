#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

#include "mirel_platform/perf_counter.h"
#include "mirel_platform/thread.h"
#include "mirel_platform/xcb.h"
#include "mirel_testing/services.h"
#include "tarno_lib/session/key_poll.h"
#include "tarno_lib/session/region_border.h"

namespace tarno_lib::session {
namespace {

using mirel_platform::x11::XcbConnection;
using mirel_platform::x11::XcbReply;

void xdotool(const std::string& args) { ASSERT_EQ(std::system(("xdotool " + args).c_str()), 0) << args; }
void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Polls until `done` holds, for at most ten seconds.
template <class Done>
bool wait_until(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    pause_ms(10);
  }
  return true;
}

// The key code of the letter X.
xcb_keycode_t letter_x(xcb_connection_t* c) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  const uint8_t count = uint8_t(setup->max_keycode - setup->min_keycode + 1);
  const XcbReply<xcb_get_keyboard_mapping_reply_t> map(
      xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, count), nullptr));
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
  for (int i = 0; i < count; ++i) {
    if (syms[i * map->keysyms_per_keycode] == 'x') return xcb_keycode_t(setup->min_keycode + i);
  }
  return 0;
}

TEST(MarkerKeyThread, HeldChordIsOnePressAtThePointerAndAPressHeldAtStartIsIgnored) {
  MIREL_REQUIRE_TEST_SERVICES();
  xdotool("mousemove 321 123");
  xdotool("keydown ctrl+shift+z");  // held before the thread starts
  std::atomic<bool> stop{false};
  MarkerPressList list;
  auto thread = mirel_platform::spawn_thread("marker-test", [&] { marker_hotkey_thread(stop, list); });
  ASSERT_TRUE(thread);
  pause_ms(150);
  xdotool("keyup z");
  pause_ms(100);
  xdotool("keydown z");  // Ctrl and Shift stay down: one press however long it is held
  pause_ms(600);
  xdotool("keyup ctrl+shift+z");
  pause_ms(50);
  const auto t0 = std::chrono::steady_clock::now();
  stop = true;
  thread->join();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(200));
  std::lock_guard lock(list.mutex);
  ASSERT_EQ(list.presses.size(), 1u);
  EXPECT_EQ(list.presses[0].x, 321);
  EXPECT_EQ(list.presses[0].y, 123);
}

TEST(StopKeyThread, EmitsStopHotkeyOnCtrlShiftX) {
  MIREL_REQUIRE_TEST_SERVICES();
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::vector<std::string> emitted;
  auto thread = mirel_platform::spawn_thread("stopkey-test", [&] {
    stop_hotkey_thread(
        [&](std::string_view e) {
          std::lock_guard lock(mutex);
          emitted.emplace_back(e);
        },
        stop);
  });
  ASSERT_TRUE(thread);
  pause_ms(100);
  xdotool("keydown ctrl+shift+x");
  EXPECT_TRUE(wait_until([&] {
    std::lock_guard lock(mutex);
    return !emitted.empty();
  }));
  xdotool("keyup ctrl+shift+x");
  stop = true;
  thread->join();
  ASSERT_EQ(emitted.size(), 1u);
  EXPECT_EQ(emitted[0], "stop-hotkey");
}

TEST(StopKeyThread, AQuickPressIsSeenAndAKeyHeldAtTheStopStaysTakenUntilItsLetterIsLetGo) {
  MIREL_REQUIRE_TEST_SERVICES();
  std::atomic<bool> stop{false};
  std::atomic<bool> ended{false};
  std::atomic<int64_t> pressed{0};
  std::atomic<int> emitted{0};
  auto thread = mirel_platform::spawn_thread("stopkey-test", [&] {
    stop_hotkey_thread([&](std::string_view) { ++emitted; }, stop, &pressed);
    ended = true;
  });
  ASSERT_TRUE(thread);
  pause_ms(100);
  // Down and up within 5 ms, as a quick typist presses it: shorter than a poll of the key state.
  xdotool("keydown ctrl+shift+x sleep 0.005 keyup ctrl+shift+x");
  EXPECT_TRUE(wait_until([&] { return emitted == 1; }));
  EXPECT_GT(pressed.load(), 0);
  EXPECT_LE(pressed.load(), mirel_platform::perf_counter::now_ticks());

  // Held past the stop, with Ctrl and Shift let go first: the letter repeats, to no window, not even
  // the one with the keyboard focus.
  auto conn = XcbConnection::open();
  ASSERT_TRUE(conn) << conn.error();
  xcb_connection_t* c = conn->get();
  const xcb_window_t focus = xcb_generate_id(c);
  const uint32_t values[] = {1, XCB_EVENT_MASK_KEY_PRESS};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, focus, conn->root(), 0, 0, 100, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
  xcb_map_window(c, focus);
  xcb_flush(c);
  xdotool("windowfocus --sync " + std::to_string(focus));
  xdotool("keydown ctrl+shift+x");
  EXPECT_TRUE(wait_until([&] { return emitted == 2; }));
  stop = true;
  xdotool("keyup ctrl+shift sleep 0.9");
  EXPECT_FALSE(ended.load()) << "the thread let go of the key while its letter was held";
  xdotool("keyup x");
  EXPECT_TRUE(wait_until([&] { return ended.load(); }));
  thread->join();
  EXPECT_EQ(emitted, 2);
  int reached = 0;
  const xcb_keycode_t x = letter_x(c);
  while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(c)}) {
    const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event.get());
    reached += (event->response_type & 0x7f) == XCB_KEY_PRESS && key->detail == x;
  }
  EXPECT_EQ(reached, 0) << "presses of the held letter reached the focused window";
  xcb_destroy_window(c, focus);
  xcb_flush(c);
}

TEST(StopKeyThread, APressReadLateKeepsTheTimeItWasMade) {
  MIREL_REQUIRE_TEST_SERVICES();
  using mirel_platform::perf_counter::now_ticks;
  constexpr int64_t kMs = mirel_platform::perf_counter::frequency() / 1000;
  auto keys = take_x11_stop_key();
  ASSERT_TRUE(keys) << "the stop key could not be taken";
  const int64_t before = now_ticks();
  xdotool("keydown ctrl+shift+x sleep 0.005 keyup ctrl+shift+x");
  const int64_t after = now_ticks();
  // The key thread kept from running meanwhile, as on a busy computer.
  pause_ms(800);
  std::optional<int64_t> at;
  ASSERT_TRUE(wait_until([&] { return (at = keys->wait_for_press(std::chrono::milliseconds(30))).has_value(); }));
  EXPECT_GE(*at, before - 2 * kMs);
  EXPECT_LT(*at, after + 400 * kMs) << "dated " << (*at - after) / kMs << " ms after the press was sent";
}

// The override-redirect windows with the given geometry that are mapped now.
std::vector<xcb_window_t> strips_at(xcb_connection_t* c, const std::array<BorderRect, 4>& want) {
  std::vector<xcb_window_t> found;
  xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  const XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
  if (!tree) return found;
  const xcb_window_t* kids = xcb_query_tree_children(tree.get());
  for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
    const XcbReply<xcb_get_window_attributes_reply_t> a(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, kids[i]), nullptr));
    const XcbReply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, xcb_get_geometry(c, kids[i]), nullptr));
    if (a && g && a->override_redirect && a->map_state == XCB_MAP_STATE_VIEWABLE) {
      for (const BorderRect& r : want) {
        if (g->x == r.x && g->y == r.y && g->width == r.w && g->height == r.h) found.push_back(kids[i]);
      }
    }
  }
  return found;
}

TEST(RegionBorderThread, FourClickThroughStripsUntilStoppedAndASecondBorderWorksToo) {
  MIREL_REQUIRE_TEST_SERVICES();
  auto conn = XcbConnection::open();
  ASSERT_TRUE(conn) << conn.error();
  xcb_connection_t* c = conn->get();
  const BorderRect region{100, 200, 640, 480};
  for (int round = 0; round < 2; ++round) {
    auto border = start_region_border(region);
    ASSERT_TRUE(border) << border.error();
    EXPECT_NE(border->thread_id(), 0u);
    std::vector<xcb_window_t> strips;
    EXPECT_TRUE(wait_until([&] { return (strips = strips_at(c, border_strips(region))).size() >= 4; }));
    ASSERT_EQ(strips.size(), 4u);
    for (xcb_window_t w : strips) {
      const XcbReply<xcb_shape_get_rectangles_reply_t> input(
          xcb_shape_get_rectangles_reply(c, xcb_shape_get_rectangles(c, w, XCB_SHAPE_SK_INPUT), nullptr));
      ASSERT_TRUE(input);
      EXPECT_EQ(input->rectangles_len, 0);
    }
    border->stop();
    border->stop();
    EXPECT_TRUE(wait_until([&] { return strips_at(c, border_strips(region)).empty(); }));
  }
}

}  // namespace
}  // namespace tarno_lib::session
