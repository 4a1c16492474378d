#include "tarno_lib/session/warnings.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace tarno_lib::session {
namespace {

TEST(SessionWarnings, CodesWithSortedCompactDetails) {
  EXPECT_EQ(camera_failed_warning("camera unavailable"), R"(#camera-failed {"detail":"camera unavailable"})");
  EXPECT_EQ(camera_failed_warning("say \"hi\" \\ \x01 é"), R"(#camera-failed {"detail":"say \"hi\" \\ \u0001 é"})");
  EXPECT_EQ(capture_ended_early_warning(12), R"(#capture-ended-early {"frames":12})");
  EXPECT_EQ(disk_cut_short_warning(59, "low on space, ~500 MB left"),
            R"(#disk-cut-short {"frames":59,"reason":"low on space, ~500 MB left"})");
  EXPECT_EQ(session_warning(kCameraNotRecorded, nlohmann::json::object()), "#camera-not-recorded");
}

TEST(SessionWarnings, DroppedFramesOnlyAboveThirtyOrTwoPercent) {
  struct Case {
    uint64_t dropped, kept;
    std::optional<std::string> warning;
  } cases[] = {
      {0, 100, std::nullopt},
      {31, 10'000, R"(#capture-dropped-frames {"dropped":31,"pct":"0.3"})"},
      {30, 10'000, std::nullopt},
      {3, 100, R"(#capture-dropped-frames {"dropped":3,"pct":"2.9"})"},
      {2, 100, std::nullopt},
      {2, 98, std::nullopt},  // exactly 2.0 %
      {5, 0, R"(#capture-dropped-frames {"dropped":5,"pct":"100.0"})"},
  };
  for (const Case& c : cases) EXPECT_EQ(dropped_frames_warning(c.dropped, c.kept), c.warning) << c.dropped;
}

}  // namespace
}  // namespace tarno_lib::session
