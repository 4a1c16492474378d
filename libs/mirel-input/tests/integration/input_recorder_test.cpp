#include "mirel_input/input_recorder.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "mirel_platform/perf_counter.h"
#include "mirel_platform/xcb.h"
#include "mirel_testing/busy_processors.h"
#include "mirel_testing/services.h"

namespace mirel_input {
namespace {

void xdotool(const std::string& args) { ASSERT_EQ(std::system(("xdotool " + args).c_str()), 0) << args; }

std::string fmt_focus(uint32_t window) { return "windowfocus --sync " + std::to_string(window); }

bool is_move_to(const RawInputEvent& e, int32_t x, int32_t y) { return e.kind == kRawMove && e.x == x && e.y == y; }

// Drains the recorder into events until one is a move to (x, y), or 5 s went by. The server
// delivers recorded events asynchronously, so a test ends its injected sequence with such a move.
bool drain_until_move(InputRecorder& recorder, std::vector<RawInputEvent>& events, int32_t x, int32_t y) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    for (const RawInputEvent& e : recorder.drain()) {
      events.push_back(e);
      if (is_move_to(e, x, y)) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST(InputRecorder, RecordsMovesClicksWheelAndKeysInOrderWithMonotonicTimes) {
  MIREL_REQUIRE_TEST_SERVICES();
  auto started = start_input_recorder();
  ASSERT_TRUE(started) << started.error();
  InputRecorder& recorder = *started;
  ASSERT_TRUE(recorder.running());
  xdotool("mousemove 300 310");
  xdotool("click 1");
  xdotool("click 3");
  xdotool("click 4");
  xdotool("click 5");
  xdotool("click 6");
  xdotool("type --delay 20 ab");
  xdotool("keydown alt+x keyup alt+x");  // releases Alt first
  xdotool("mousemove 301 311");
  std::vector<RawInputEvent> events;
  ASSERT_TRUE(drain_until_move(recorder, events, 301, 311));
  auto stopped = stop_input_recorder(recorder);
  ASSERT_TRUE(stopped) << stopped.error();
  EXPECT_FALSE(recorder.running());
  for (const RawInputEvent& e : recorder.drain()) events.push_back(e);
  EXPECT_EQ(stopped->events, events.size());

  for (size_t i = 1; i < events.size(); ++i) EXPECT_LE(events[i - 1].timestamp, events[i].timestamp);

  // The injected sequence, in order, ignoring anything else in between.
  struct Want {
    uint8_t kind;
    uint8_t button;
    uint16_t vk;
    int32_t wheel;
  };
  const Want wanted[] = {
      {kRawMove, 0, 0, 0},
      {kRawButtonDown, kRawLeft, 0, 0},
      {kRawButtonUp, kRawLeft, 0, 0},
      {kRawButtonDown, kRawRight, 0, 0},
      {kRawButtonUp, kRawRight, 0, 0},
      {kRawWheel, 0, 0, 120},
      {kRawWheel, 0, 0, -120},
      {kRawKeyDown, 0, 0x41, 0},
      {kRawKeyUp, 0, 0x41, 0},
      {kRawKeyDown, 0, 0x42, 0},
      {kRawKeyUp, 0, 0x42, 0},
      {kRawKeyDown, 0, 0xA4, 0},
      {kRawKeyDown, 0, 0x58, 0},
      {kRawKeyUp, 0, 0xA4, 0},
      {kRawKeyUp, 0, 0x58, 0},
  };
  size_t next = 0;
  for (const RawInputEvent& e : events) {
    if (next == std::size(wanted)) break;
    const Want& w = wanted[next];
    if (e.kind == w.kind && e.button == w.button && e.vk == w.vk && e.wheel_delta == w.wheel) {
      if (e.kind <= kRawWheel) {
        EXPECT_EQ(e.x, 300) << next;
        EXPECT_EQ(e.y, 310) << next;
      } else {
        EXPECT_EQ(e.x, 0);
        EXPECT_EQ(e.y, 0);
      }
      ++next;
    }
  }
  EXPECT_EQ(next, std::size(wanted)) << "matched " << next << " of the injected events";
  // The horizontal wheel gives no event: exactly two wheel events were recorded.
  int wheels = 0;
  for (const RawInputEvent& e : events) wheels += e.kind == kRawWheel;
  EXPECT_EQ(wheels, 2);
}

// Keeps every processor busy until it goes.
struct BusyProcessors {
  std::vector<std::jthread> loops;
  BusyProcessors() {
    for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i) {
      loops.emplace_back([](std::stop_token stop) {
        volatile uint64_t spins = 0;
        while (!stop.stop_requested()) spins = spins + 1;
      });
    }
  }
};

TEST(InputRecorder, AStartWaitsForAServerThatAnswersLateAndMarksWhatIsDoneOnTheProgramsOwnWindows) {
  MIREL_REQUIRE_TEST_SERVICES();
  BusyProcessors busy;
  auto conn = mirel_platform::x11::XcbConnection::open();
  ASSERT_TRUE(conn) << conn.error();
  xcb_connection_t* c = conn->get();
  // One window of "the program" at (100, 100), 200 × 200.
  const xcb_window_t own = xcb_generate_id(c);
  const uint32_t override_redirect = 1;
  xcb_create_window(c, XCB_COPY_FROM_PARENT, own, conn->root(), 100, 100, 200, 200, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &override_redirect);
  xcb_map_window(c, own);
  // The server answers nobody else for four seconds, as a busy one may.
  xcb_grab_server(c);
  mirel_platform::x11::XcbReply<xcb_get_input_focus_reply_t>(
      xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  std::jthread ungrab([c] {
    std::this_thread::sleep_for(std::chrono::seconds(4));
    xcb_ungrab_server(c);
    xcb_flush(c);
  });
  auto recorder = start_input_recorder([own](uint32_t window) { return window == own; });
  ASSERT_TRUE(recorder) << recorder.error();
  ungrab.join();

  xdotool("mousemove 150 150 click 1 mousemove 400 400 click 1");
  xdotool(fmt_focus(own) + " key Return");
  xdotool("windowfocus --sync " + std::to_string(conn->root()) + " key Tab mousemove 401 401");
  std::vector<RawInputEvent> events;
  ASSERT_TRUE(drain_until_move(*recorder, events, 401, 401));
  std::vector<std::pair<uint8_t, bool>> presses;
  for (const RawInputEvent& e : events) {
    if (e.kind == kRawButtonDown || e.kind == kRawKeyDown) presses.emplace_back(e.kind, e.own_window);
  }
  EXPECT_EQ(presses, (std::vector<std::pair<uint8_t, bool>>{
                         {kRawButtonDown, true}, {kRawButtonDown, false}, {kRawKeyDown, true}, {kRawKeyDown, false}}));
  xcb_destroy_window(c, own);
  xcb_flush(c);
}

TEST(InputRecorder, StopIsBoundedWithoutEventsIdempotentAndNothingArrivesAfterIt) {
  MIREL_REQUIRE_TEST_SERVICES();
  auto recorder = start_input_recorder();
  ASSERT_TRUE(recorder) << recorder.error();
  ASSERT_TRUE(recorder->running());
  const auto t0 = std::chrono::steady_clock::now();
  auto stopped = stop_input_recorder(*recorder);
  const auto took = std::chrono::steady_clock::now() - t0;
  EXPECT_LT(took, std::chrono::seconds(1));
  ASSERT_TRUE(stopped) << stopped.error();
  EXPECT_EQ(stop_input_recorder(*recorder), stopped);
  // A second recorder sees the move, so the server delivered it; the stopped one does not.
  auto witness = start_input_recorder();
  ASSERT_TRUE(witness) << witness.error();
  xdotool("mousemove 20 30");
  std::vector<RawInputEvent> seen;
  ASSERT_TRUE(drain_until_move(*witness, seen, 20, 30));
  EXPECT_TRUE(recorder->drain().empty());
}

// On a busy computer the recording thread takes events in late; each is stamped with the time the server
// had it: after the move was asked for, and no later than the server had carried it out.
TEST(InputRecorder, AnEventIsStampedWhenTheServerHadItAlsoWhenItIsReadLate) {
  MIREL_REQUIRE_TEST_SERVICES();
  auto recorder = start_input_recorder();
  ASSERT_TRUE(recorder) << recorder.error();
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  ASSERT_EQ(xcb_connection_has_error(c), 0);
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  struct Asked {
    int64_t before, after;
  };
  std::vector<Asked> asked;
  {
    mirel_testing::BusyProcessors busy(mirel_testing::BusyProcessors::twice_the_processors());
    for (int i = 0; i < 60; ++i) {
      const int64_t before = mirel_platform::perf_counter::now_ticks();
      xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, int16_t(100 + i), 200, 0);
      std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // carried out by now
      asked.push_back({before, mirel_platform::perf_counter::now_ticks()});
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  xcb_disconnect(c);
  std::vector<RawInputEvent> events;
  ASSERT_TRUE(drain_until_move(*recorder, events, 159, 200));
  int late = 0;
  for (const RawInputEvent& e : events) {
    if (e.kind != kRawMove || e.y != 200 || e.x < 100 || e.x >= 160) continue;
    const Asked& a = asked[size_t(e.x - 100)];
    // The server counts whole milliseconds.
    EXPECT_GT(e.timestamp, a.before - 1'000'000) << e.x;
    late += e.timestamp > a.after + 1'000'000;
  }
  EXPECT_EQ(late, 0);
}

TEST(InputRecorder, DestroyingARunningRecorderStopsIt) {
  MIREL_REQUIRE_TEST_SERVICES();
  const auto t0 = std::chrono::steady_clock::now();
  {
    auto recorder = start_input_recorder();
    ASSERT_TRUE(recorder) << recorder.error();
    ASSERT_TRUE(recorder->running());
    xdotool("mousemove 40 50");
  }
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
}

}  // namespace
}  // namespace mirel_input
