#include <gtest/gtest.h>

#include "tarno_lib/session/key_poll.h"
#include "tarno_lib/session/region_border.h"

namespace tarno_lib::session {
namespace {

// Polls a sequence of (ctrl, shift, letter) samples, each string one poll: "csl" all down, "cs-" no letter.
int presses(std::initializer_list<const char*> polls) {
  ChordEdge edge;
  int acted = 0;
  for (const char* p : polls) acted += edge.poll(p[0] == 'c', p[1] == 's', p[2] == 'l');
  return acted;
}

TEST(ChordEdge, ActsOnTheLetterGoingDownWhileCtrlAndShiftAreHeld) {
  struct Case {
    const char* what;
    std::initializer_list<const char*> polls;
    int presses;
  };
  const Case cases[] = {
      {"press and hold for many polls", {"---", "cs-", "csl", "csl", "csl", "csl"}, 1},
      {"letter released and pressed again with ctrl and shift down", {"---", "csl", "cs-", "csl"}, 2},
      {"letter held first, then ctrl and shift", {"--l", "c-l", "csl"}, 1},
      {"held when polling starts is ignored", {"csl", "csl", "csl"}, 0},
      {"held at start counts once released and pressed again", {"csl", "cs-", "csl"}, 1},
      {"held at start, ctrl released and pressed again", {"csl", "-sl", "csl"}, 1},
      {"only ctrl and letter", {"---", "c-l", "c-l"}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(presses(c.polls), c.presses) << c.what;
}

class ScriptedKeys final : public KeyStateReader {
 public:
  std::optional<ChordSample> sample() override {
    ++polls;
    if (polls == 2) return ChordSample{true, true, true};
    return ChordSample{};
  }
  std::optional<PointerPosition> pointer() override { return PointerPosition{1, 2}; }
  int polls = 0;
};

TEST(ChordEdge, PollLoopEndsOnStopAndRunsWithoutAReader) {
  std::atomic<bool> stop{false};
  ScriptedKeys keys;
  int acted = 0;
  poll_chord(&keys, stop, std::chrono::milliseconds(1), [&](KeyStateReader&) {
    ++acted;
    stop = true;
  });
  EXPECT_EQ(acted, 1);
  EXPECT_EQ(keys.polls, 2);
  poll_chord(nullptr, stop, std::chrono::milliseconds(1), [&](KeyStateReader&) { ++acted; });
  EXPECT_EQ(acted, 1);
}

TEST(RegionBorder, StripsLieJustOutsideTheRectangle) {
  const auto strips = border_strips(BorderRect{100, 200, 640, 480});
  EXPECT_EQ(strips[0], (BorderRect{97, 197, 646, 3}));
  EXPECT_EQ(strips[1], (BorderRect{97, 680, 646, 3}));
  EXPECT_EQ(strips[2], (BorderRect{97, 200, 3, 480}));
  EXPECT_EQ(strips[3], (BorderRect{740, 200, 3, 480}));
}

}  // namespace
}  // namespace tarno_lib::session
