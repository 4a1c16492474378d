// Pieces of the output timeline and the mapping of times onto it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "mirel_project/timeline.h"

namespace mirel_project {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

struct PiecesCase {
  const char* name;
  double duration;
  std::vector<SpeedRegion> regions;
  std::vector<Trim> cuts;
  std::vector<KeptSegment> pieces;
};

TEST(KeptSegments, Pieces) {
  const PiecesCase cases[] = {
      {"nothing", 10, {}, {}, {{0, 10, 1.0}}},
      {"zero length", 0, {{0, 1, 2}}, {{0, 1}}, {}},
      {"below epsilon", 5e-13, {}, {}, {}},
      {"one region", 10, {{2, 4, 2.0}}, {}, {{0, 2, 1}, {2, 4, 2}, {4, 10, 1}}},
      {"one cut", 10, {}, {{2, 4}}, {{0, 2, 1}, {2, 4, kInf}, {4, 10, 1}}},
      {"touching cuts merge", 10, {}, {{1, 3}, {3, 5}}, {{0, 1, 1}, {1, 5, kInf}, {5, 10, 1}}},
      {"overlapping cuts merge", 10, {}, {{2, 6}, {1, 3}}, {{0, 1, 1}, {1, 6, kInf}, {6, 10, 1}}},
      {"ignored entries", 10, {{3, 1, 2.0}, {1, 2, 0.0}, {1, 2, -1.0}, {1, 2, std::nan("")}}, {{5, 5}}, {{0, 10, 1}}},
      {"clamped regions", 10, {{-2, 3, 2.0}, {8, 15, 0.5}, {11, 12, 3}}, {}, {{0, 3, 2}, {3, 8, 1}, {8, 10, 0.5}}},
      {"earlier region governs overlap", 10, {{4, 8, 0.5}, {0, 6, 2.0}}, {}, {{0, 6, 2}, {6, 8, 0.5}, {8, 10, 1}}},
      {"cut wins over region",
       10,
       {{2, 6, 2.0}},
       {{3, 4}},
       {{0, 2, 1}, {2, 3, 2}, {3, 4, kInf}, {4, 6, 2}, {6, 10, 1}}},
      {"equal neighbours join", 10, {{1, 2, 2.0}, {2, 3, 2.0}, {5, 6, 1.0}}, {}, {{0, 1, 1}, {1, 3, 2}, {3, 10, 1}}},
      {"equal starts: first listed",
       10,
       {{2, 4, 3.0}, {2, 6, 0.5}},
       {},
       {{0, 2, 1}, {2, 4, 3}, {4, 6, 0.5}, {6, 10, 1}}},
      // The region's end lies 5e-13 after the cut's start: one boundary, no sliver piece.
      {"near boundaries merge", 10, {{1, 3 + 5e-13, 2.0}}, {{3, 4}}, {{0, 1, 1}, {1, 3, 2}, {3, 4, kInf}, {4, 10, 1}}},
  };
  for (const PiecesCase& c : cases) EXPECT_EQ(kept_segments(c.duration, c.regions, c.cuts), c.pieces) << c.name;
}

TEST(OutputTime, MapsThroughRegionsAndCuts) {
  struct Case {
    double t;
    std::vector<SpeedRegion> regions;
    std::vector<Trim> cuts;
    double expected;
  };
  const Case cases[] = {
      {3, {{2, 4, 2.0}}, {}, 2.5}, {10, {{2, 4, 2.0}}, {}, 9}, {3, {}, {{2, 4}}, 2},
      {5, {}, {{2, 4}}, 3},        {10, {}, {{2, 4}}, 8},      {-1, {{2, 4, 2.0}}, {}, 0},
      {25, {}, {{2, 4}}, 8},       {2, {}, {{2, 4}}, 2},       {7, {}, {}, 7},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(output_time(c.t, 10, c.regions, c.cuts), c.expected) << c.t;
    EXPECT_DOUBLE_EQ(OutputTimeline(10, c.regions, c.cuts).output_time(c.t), c.expected) << c.t;
  }
  EXPECT_EQ(output_time(5, 0, {}, {}), 0.0);
  EXPECT_EQ(output_time(5, -3, {}, {}), 0.0);
}

// The pieces as the rules state them, with plain scans: the reference for random edits.
std::vector<KeptSegment> reference_pieces(double duration, std::vector<SpeedRegion> regions, std::vector<Trim> cuts) {
  std::vector<SpeedRegion> kept;
  for (SpeedRegion r : regions) {
    if (!(r.end > r.start && r.factor > 0)) continue;
    r.start = std::clamp(r.start, 0.0, duration);
    r.end = std::clamp(r.end, 0.0, duration);
    if (r.end > r.start) kept.push_back(r);
  }
  std::stable_sort(kept.begin(), kept.end(), [](auto& a, auto& b) { return a.start < b.start; });
  std::vector<Trim> clipped, merged;
  for (Trim c : cuts) {
    if (!(c.end > c.start)) continue;
    c.start = std::clamp(c.start, 0.0, duration);
    c.end = std::clamp(c.end, 0.0, duration);
    if (c.end > c.start) clipped.push_back(c);
  }
  std::stable_sort(clipped.begin(), clipped.end(), [](auto& a, auto& b) { return a.start < b.start; });
  for (const Trim& c : clipped) {
    if (!merged.empty() && merged.back().end >= c.start)
      merged.back().end = std::max(merged.back().end, c.end);
    else
      merged.push_back(c);
  }
  std::vector<double> bounds{0.0, duration}, kept_bounds;
  for (auto& r : kept) bounds.insert(bounds.end(), {r.start, r.end});
  for (auto& c : merged) bounds.insert(bounds.end(), {c.start, c.end});
  std::sort(bounds.begin(), bounds.end());
  for (double b : bounds)
    if (kept_bounds.empty() || !(b - kept_bounds.back() < 1e-12)) kept_bounds.push_back(b);
  std::vector<KeptSegment> out;
  for (std::size_t i = 0; i + 1 < kept_bounds.size(); ++i) {
    const double a = kept_bounds[i], b = kept_bounds[i + 1];
    if (!(b - a > 1e-12)) continue;
    const double m = (a + b) * 0.5;
    double speed = 1.0;
    bool in_cut = false;
    for (auto& c : merged) in_cut = in_cut || (c.start <= m && m < c.end);
    if (in_cut) {
      speed = kInf;
    } else {
      for (auto& r : kept)
        if (r.start <= m && m < r.end) {
          speed = r.factor;
          break;
        }
    }
    if (!out.empty() && out.back().speed == speed)
      out.back().end = b;
    else
      out.push_back({a, b, speed});
  }
  return out;
}

// Random edits in any order: the pieces match the reference, the prepared mapping agrees bit for
// bit with the per-call one, never decreases, and ends at the total output length.
TEST(OutputTime, PreparedMappingMatchesAndIsMonotone) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> pos(-5, 65), len(0, 8), factor(-0.5, 4);
  for (int round = 0; round < 60; ++round) {
    std::vector<SpeedRegion> regions;
    std::vector<Trim> cuts;
    for (int i = 0; i < 4 + round; ++i) {
      // Odd rounds use half-second steps, so starts tie and ranges touch.
      auto q = [round](double v) { return round % 2 ? std::round(v * 2) / 2 : v; };
      const double s = q(pos(rng));
      regions.push_back({s, s + q(len(rng)), q(factor(rng))});
      const double c = q(pos(rng));
      cuts.push_back({c, c + q(len(rng) * 0.5)});
    }
    const OutputTimeline timeline(60, regions, cuts);
    const auto& pieces = timeline.segments();
    EXPECT_EQ(pieces, reference_pieces(60, regions, cuts));
    ASSERT_FALSE(pieces.empty());
    EXPECT_EQ(pieces.front().start, 0.0);
    EXPECT_EQ(pieces.back().end, 60.0);
    for (std::size_t i = 1; i < pieces.size(); ++i) {
      EXPECT_EQ(pieces[i].start, pieces[i - 1].end);
      EXPECT_NE(pieces[i].speed, pieces[i - 1].speed);
    }
    double previous = 0.0;
    for (double t = -1; t <= 61; t += 0.37) {
      const double mapped = timeline.output_time(t);
      EXPECT_EQ(mapped, output_time(t, 60, regions, cuts));
      EXPECT_GE(mapped, previous);
      previous = mapped;
    }
    EXPECT_EQ(timeline.output_time(60), timeline.output_length());
  }
}

}  // namespace
}  // namespace mirel_project
