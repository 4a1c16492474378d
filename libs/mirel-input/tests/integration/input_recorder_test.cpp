#include "mirel_input/input_recorder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "mirel_testing/services.h"

namespace mirel_input {
namespace {

void xdotool(const std::string& args) { ASSERT_EQ(std::system(("xdotool " + args).c_str()), 0) << args; }

// Waits until the recorder has seen the last injected event (the server delivers asynchronously).
void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(200)); }

TEST(InputRecorder, RecordsMovesClicksWheelAndKeysInOrderWithMonotonicTimes) {
  MIREL_REQUIRE_TEST_SERVICES();
  InputRecorder recorder = start_input_recorder();
  ASSERT_TRUE(recorder.running());
  xdotool("mousemove 300 310");
  xdotool("click 1");
  xdotool("click 3");
  xdotool("click 4");
  xdotool("click 5");
  xdotool("click 6");
  xdotool("type --delay 20 ab");
  xdotool("keydown alt+x keyup alt+x");  // releases Alt first
  settle();
  stop_input_recorder(recorder);
  EXPECT_FALSE(recorder.running());
  const std::vector<RawInputEvent> events = recorder.drain();
  ASSERT_FALSE(events.empty());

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

TEST(InputRecorder, StopIsBoundedWithoutEventsIdempotentAndNothingArrivesAfterIt) {
  MIREL_REQUIRE_TEST_SERVICES();
  InputRecorder recorder = start_input_recorder();
  ASSERT_TRUE(recorder.running());
  const auto t0 = std::chrono::steady_clock::now();
  stop_input_recorder(recorder);
  const auto took = std::chrono::steady_clock::now() - t0;
  EXPECT_LT(took, std::chrono::seconds(1));
  stop_input_recorder(recorder);
  xdotool("mousemove 20 30");
  settle();
  EXPECT_TRUE(recorder.drain().empty());
}

TEST(InputRecorder, DestroyingARunningRecorderStopsIt) {
  MIREL_REQUIRE_TEST_SERVICES();
  const auto t0 = std::chrono::steady_clock::now();
  {
    InputRecorder recorder = start_input_recorder();
    ASSERT_TRUE(recorder.running());
    xdotool("mousemove 40 50");
  }
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
}

}  // namespace
}  // namespace mirel_input
