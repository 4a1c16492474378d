#include "mirel_input/zoom_marks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace mirel_input {
namespace {

RawInputEvent key(bool down, uint16_t vk, int64_t t = 0) {
  RawInputEvent e;
  e.kind = down ? kRawKeyDown : kRawKeyUp;
  e.vk = vk;
  e.timestamp = t;
  return e;
}
RawInputEvent move(int32_t x, int32_t y) {
  RawInputEvent e;
  e.kind = kRawMove;
  e.x = x;
  e.y = y;
  return e;
}

const ScreenRect kRegion{100, 200, 400, 300};
constexpr uint16_t kCtrl = 0xA2, kShift = 0xA0, kZ = 0x5A;

TEST(ZoomMarks, ChordOrderAndRepeatRules) {
  struct Case {
    const char* what;
    std::vector<RawInputEvent> events;
    size_t marks;
  };
  const Case cases[] = {
      {"no key events", {move(1, 2), move(3, 4)}, 0},
      {"ctrl, shift, z", {key(true, kCtrl), key(true, kShift), key(true, kZ)}, 1},
      {"generic ctrl and shift codes", {key(true, 0x11), key(true, 0x10), key(true, kZ)}, 1},
      {"z auto-repeat", {key(true, kCtrl), key(true, kShift), key(true, kZ), key(true, kZ), key(true, kZ)}, 1},
      {"z first", {key(true, kZ), key(true, kCtrl), key(true, kShift), key(true, kZ)}, 0},
      {"z again after release", {key(true, kZ), key(true, kCtrl), key(true, kShift), key(false, kZ), key(true, kZ)}, 1},
      {"right shift released clears shift while left is held",
       {key(true, kCtrl), key(true, 0xA0), key(true, 0xA1), key(false, 0xA1), key(true, kZ)},
       0},
      {"two presses", {key(true, kCtrl), key(true, kShift), key(true, kZ), key(false, kZ), key(true, kZ)}, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(derive_zoom_marks(c.events, kRegion, 0, 1000).size(), c.marks) << c.what;
  }
}

TEST(ZoomMarks, TimeAndPositionNormalisedToTheRegion) {
  const std::vector<RawInputEvent> events = {
      key(true, kCtrl),    key(true, kShift), key(true, kZ, 1500), key(false, kZ),     move(200, 350),
      key(true, kZ, 3000), key(false, kZ),    move(-50, 9000),     key(true, kZ, 500),
  };
  EXPECT_THAT(
      derive_zoom_marks(events, kRegion, 1000, 1000),
      ::testing::ElementsAre(ZoomMarkAt{0.5, 0.5, 0.5}, ZoomMarkAt{2.0, 0.25, 0.5}, ZoomMarkAt{-0.5, 0.0, 1.0}));
}

TEST(ZoomMarks, EmptyRegionDividesByOneAndZeroFrequencyGivesRawTicks) {
  const std::vector<RawInputEvent> events = {move(10, 10), key(true, kCtrl), key(true, kShift), key(true, kZ, 77)};
  EXPECT_THAT(derive_zoom_marks(events, ScreenRect{10, 10, 0, -4}, 0, 0),
              ::testing::ElementsAre(ZoomMarkAt{77.0, 0.0, 0.0}));
}

}  // namespace
}  // namespace mirel_input
