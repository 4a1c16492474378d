#include "tarno_lib/edits/timeline_edits.h"

#include <gtest/gtest.h>

namespace tarno_lib::edits {
namespace {

using mirel_project::InputEvent;
using mirel_project::Project;
using mirel_project::SpeedRegion;
using mirel_project::Trim;

Project take(double duration) {
  Project p;
  p.source.duration = duration;
  p.source.fps = 30;
  return p;
}

void expect_range(const Trim& got, double start, double end, const std::string& what) {
  EXPECT_NEAR(got.start, start, 1e-12) << what;
  EXPECT_NEAR(got.end, end, 1e-12) << what;
}

TEST(ClampedRange, CutsAndSpeedRegions) {
  struct Case {
    std::string what;
    double a, b, duration, min;
    double start, end;
  };
  const Case cases[] = {
      {"reversed", 5, 3, 10, kMinCut, 3, 5},
      {"before the start", -1, 0.05, 10, kMinCut, 0, 0.1},
      {"past the end", 9.95, 12, 10, kMinCut, 9.9, 10},
      {"late cut", 9.98, 12, 10, kMinCut, 9.9, 10},
      {"late speed region", 9.98, 12, 10, kMinSpeedRegion, 9.8, 10},
      {"speed region past the end", 9.9, 20, 10, kMinSpeedRegion, 9.8, 10},
      {"take shorter than a cut", 0, 0.01, 0.05, kMinCut, 0, 0.1},
      {"empty range keeps the minimum", 4, 4, 10, kMinCut, 4, 4.1},
  };
  for (const auto& c : cases) expect_range(clamped_range(c.a, c.b, c.duration, c.min), c.start, c.end, c.what);
}

TEST(Cuts, AddUpdateDeleteKeepTheListSorted) {
  Project p = take(10);
  add_cut(p, 6, 7);
  add_cut(p, 2, 3);
  add_cut(p, 2, 3);  // equal cuts stay two
  ASSERT_EQ(p.cuts.size(), 3u);
  expect_range(p.cuts[0], 2, 3, "first");
  expect_range(p.cuts[2], 6, 7, "last");

  ASSERT_TRUE(update_cut(p, 0, 8, 9));  // now after the others
  expect_range(p.cuts[2], 8, 9, "moved to the end");
  ASSERT_TRUE(delete_cut(p, 1));
  ASSERT_EQ(p.cuts.size(), 2u);
  expect_range(p.cuts[1], 8, 9, "order kept");
}

TEST(Cuts, BadPositionsAreRefusedWithoutAChange) {
  Project p = take(10);
  add_cut(p, 1, 2);
  add_speed(p, 1, 2, 2);
  const Project before = p;
  EXPECT_EQ(update_cut(p, 1, 3, 4).error(), "no such cut");
  EXPECT_EQ(delete_cut(p, 1).error(), "no such cut");
  EXPECT_EQ(update_speed(p, 1, 3, 4, 2).error(), "no such speed region");
  EXPECT_EQ(delete_speed(p, 5).error(), "no such speed region");
  EXPECT_EQ(p, before);
}

TEST(Speed, FactorsAreClampedAndUpdatesResort) {
  Project p = take(10);
  add_speed(p, 1, 2, 0.5);
  add_speed(p, 4, 5, 100);
  add_speed(p, 6, 7, 1);
  EXPECT_EQ(p.speed_regions[0].factor, 1.25);
  EXPECT_EQ(p.speed_regions[1].factor, 16);
  EXPECT_EQ(p.speed_regions[2].factor, 1.25);
  ASSERT_TRUE(update_speed(p, 0, 8, 9, 3));
  EXPECT_EQ(p.speed_regions[2], (SpeedRegion{8, 9, 3}));
  clear_speed(p);
  EXPECT_TRUE(p.speed_regions.empty());
}

TEST(Speed, EqualStartsKeepTheirOrderAndNegativeZeroSortsFirst) {
  Project p = take(10);
  p.speed_regions = {{1, 2, 2}, {1, 3, 3}};
  add_speed(p, 1, 4, 4);
  EXPECT_EQ(p.speed_regions[0].factor, 2);
  EXPECT_EQ(p.speed_regions[1].factor, 3);
  EXPECT_EQ(p.speed_regions[2].factor, 4);

  std::vector<Trim> cuts{{0.0, 1}, {-0.0, 2}};
  sort_by_start(cuts);
  EXPECT_EQ(cuts[0].end, 2);
}

TEST(SetTrim, Table) {
  struct Case {
    std::string what;
    double start, end;
    bool ok;
    std::optional<Trim> trim;
  };
  const Case cases[] = {
      {"whole take clears", 0, 10, true, std::nullopt},
      {"beyond both ends clears", -5, 50, true, std::nullopt},
      {"a window", 2, 8, true, Trim{2, 8}},
      {"clamped at the end", 2, 12, true, Trim{2, 10}},
      {"too short", 3, 3.1, false, Trim{1, 9}},
      {"reversed is too short", 5, 2, false, Trim{1, 9}},
  };
  for (const auto& c : cases) {
    Project p = take(10);
    p.trim = Trim{1, 9};
    auto r = set_trim(p, c.start, c.end);
    EXPECT_EQ(r.has_value(), c.ok) << c.what;
    if (!c.ok) {
      EXPECT_EQ(r.error(), "trim range too short") << c.what;
    }
    EXPECT_EQ(p.trim, c.trim) << c.what;
  }
}

InputEvent at(double t, int kind) {
  switch (kind) {
    case 0:
      return {InputEvent::Move{t, {0.5, 0.5}}};
    case 1:
      return {InputEvent::Click{t, {0.5, 0.5}}};
    default:
      return {InputEvent::KeyType{t}};
  }
}

TEST(AutoSpeed, Table) {
  struct Case {
    std::string what;
    double duration;
    std::vector<InputEvent> events;
    double factor;
    std::vector<SpeedRegion> expected;
  };
  const std::vector<Case> cases = {
      {"no activity", 10, {}, 4, {{0.6, 9.6, 4}}},
      {"pointer moves are idle", 10, {at(3, 0), at(6, 0)}, 2, {{0.6, 9.6, 2}}},
      {"short gaps give nothing", 4, {at(1, 1), at(2, 2)}, 4, {}},
      {"a gap of exactly 2.5 s", 10, {at(2.5, 1), at(7, 1), at(9, 1)}, 4, {{0.6, 2.1, 4}, {3.1, 6.6, 4}}},
      {"factor raised to 1.5", 10, {}, 1, {{0.6, 9.6, 1.5}}},
      {"14 s take", 14, {at(10, 2), at(1, 1)}, 2, {{1.6, 9.6, 2}, {10.6, 13.6, 2}}},
      {"12 s take", 12, {at(1, 1), at(10, 2)}, 2, {{1.6, 9.6, 2}}},
  };
  for (const auto& c : cases) {
    Project p = take(c.duration);
    p.events = c.events;
    p.speed_regions = {{0, 1, 3}};  // made by hand, replaced
    auto_speed(p, c.factor);
    ASSERT_EQ(p.speed_regions.size(), c.expected.size()) << c.what;
    for (size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_NEAR(p.speed_regions[i].start, c.expected[i].start, 1e-12) << c.what;
      EXPECT_NEAR(p.speed_regions[i].end, c.expected[i].end, 1e-12) << c.what;
      EXPECT_EQ(p.speed_regions[i].factor, c.expected[i].factor) << c.what;
    }
  }
}

TEST(ClipSegmentsToTrim, RebasesToTheWindow) {
  Project p = take(10);
  p.trim = Trim{2, 8};
  p.cuts = {{1, 3}, {8, 9}, {4, 5}};
  p.speed_regions = {{7, 9, 2}, {0, 1, 3}};
  const auto t = clip_segments_to_trim(p);
  EXPECT_EQ(t.offset, 2);
  EXPECT_EQ(t.length, 6);
  ASSERT_EQ(t.cuts.size(), 2u);
  EXPECT_EQ(t.cuts[0], (Trim{0, 1}));
  EXPECT_EQ(t.cuts[1], (Trim{2, 3}));
  ASSERT_EQ(t.speed_regions.size(), 1u);
  EXPECT_EQ(t.speed_regions[0], (SpeedRegion{5, 6, 2}));

  p.trim.reset();
  const auto whole = clip_segments_to_trim(p);
  EXPECT_EQ(whole.offset, 0);
  EXPECT_EQ(whole.length, 10);
  EXPECT_EQ(whole.cuts, p.cuts);
  EXPECT_EQ(whole.speed_regions, p.speed_regions);

  EXPECT_EQ(clip_segments_to_trim(take(0)).length, 0.000001);
}

TEST(SilenceCuts, ShiftBoundSkipAndCount) {
  Project p = take(60);
  p.trim = Trim{10, 50};
  p.cuts = {{20, 22}};
  const std::vector<std::pair<double, double>> silent = {
      {5, 12},         // starts before the window: from 10.1
      {19.72, 21.78},  // inside the cut widened by 0.05 after the shift: skipped
      {30, 30.05},     // too short
      {48, 55},        // ends after the window: to 49.9
      {23, 26},        // partly over nothing: added
  };
  EXPECT_EQ(add_silence_cuts(p, silent, 0.25), 3u);
  ASSERT_EQ(p.cuts.size(), 4u);
  expect_range(p.cuts[0], 10.1, 12.25, "clamped to the window");
  expect_range(p.cuts[1], 20, 22, "existing");
  expect_range(p.cuts[2], 23.25, 26.25, "shifted by the offset");
  expect_range(p.cuts[3], 48.25, 49.9, "clamped at the end");
  // A second run finds everything covered.
  EXPECT_EQ(add_silence_cuts(p, silent, 0.25), 0u);
  EXPECT_EQ(p.cuts.size(), 4u);
}

TEST(ProposedCuts, ClampOrderAndSkip) {
  Project p = take(60);
  const std::vector<Trim> proposals = {{5, 3}, {20, 20.2}, {70, 80}, {3.02, 4.98}, {4, 6}};
  EXPECT_EQ(add_proposed_cuts(p, proposals), 2u);
  ASSERT_EQ(p.cuts.size(), 2u);
  EXPECT_EQ(p.cuts[0], (Trim{3, 5}));
  EXPECT_EQ(p.cuts[1], (Trim{4, 6}));  // overlaps only partly: added unchanged
}

}  // namespace
}  // namespace tarno_lib::edits
