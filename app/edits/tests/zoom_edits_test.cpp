#include "tarno_lib/edits/zoom_edits.h"

#include <gtest/gtest.h>

namespace tarno_lib::edits {
namespace {

using mirel_project::InputEvent;
using mirel_project::Project;
using mirel_project::ZoomKeyframe;
using mirel_project::ZoomMode;
using mirel_project::ZoomStyle;

using Ranges = std::vector<std::pair<double, double>>;

Project take(double duration, const Ranges& zooms = {}) {
  Project p;
  p.source.duration = duration;
  p.source.fps = 30;
  for (auto [s, e] : zooms) p.zooms.push_back({s, e, 2.0, {}, 0.25, ZoomStyle::Smooth});
  return p;
}

void expect_ranges(const Project& p, const Ranges& expected, const std::string& what) {
  ASSERT_EQ(p.zooms.size(), expected.size()) << what;
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(p.zooms[i].start, expected[i].first, 1e-12) << what << " #" << i;
    EXPECT_NEAR(p.zooms[i].end, expected[i].second, 1e-12) << what << " #" << i;
  }
}

TEST(AddZoom, Table) {
  struct Case {
    std::string what;
    Ranges before;
    double t;
    bool ok;
    Ranges after;
  };
  const std::vector<Case> cases = {
      {"empty take list", {}, 3, true, {{3, 5}}},
      {"near the end", {}, 9.9, true, {{9.8, 10}}},
      {"before the start", {}, -4, true, {{0, 2}}},
      {"behind a neighbour, past the take", {{8, 9.5}}, 9, true, {{8, 9.5}, {9.5, 10.5}}},
      {"no room", {{2, 4.1}, {4.25, 6}}, 4, false, {{2, 4.1}, {4.25, 6}}},
      {"fitted into the room", {{1, 2}, {3.5, 6}}, 3, true, {{1, 2}, {2, 3.5}, {3.5, 6}}},
  };
  for (const auto& c : cases) {
    Project p = take(10, c.before);
    auto r = add_zoom(p, c.t, {}, std::nullopt);
    EXPECT_EQ(r.has_value(), c.ok) << c.what;
    if (!c.ok) {
      EXPECT_EQ(r.error(), "no room for a zoom segment here");
    }
    expect_ranges(p, c.after, c.what);
  }
}

TEST(AddZoom, AmountModeAndStyle) {
  Project p = take(10);
  p.zoom_config.edge_snap_ratio = 0.3;
  ASSERT_TRUE(add_zoom(p, 3, {}, std::nullopt));
  EXPECT_EQ(p.zooms[0].amount, 1.8);  // config 1.8
  EXPECT_EQ(p.zooms[0].edge_snap_ratio, 0.3);
  EXPECT_EQ(p.zooms[0].style, ZoomStyle::Smooth);
  p.zoom_config.amount = 2.6;
  ASSERT_TRUE(add_zoom(p, 6, {}, std::nullopt));
  EXPECT_EQ(p.zooms[1].amount, 2.6);
  p.zoom_config.amount = 1.05;
  ASSERT_TRUE(add_zoom(p, 0, ZoomMode{ZoomMode::Manual{{1.0, 0.0}}}, std::nullopt));
  EXPECT_EQ(p.zooms[0].amount, 1.8);
  EXPECT_EQ(p.zooms[0].mode, (ZoomMode{ZoomMode::Manual{{1.0, 0.0}}}));
  ASSERT_TRUE(add_zoom(p, 8, {}, 3.5));
  EXPECT_EQ(p.zooms[3].amount, 3.5);
}

TEST(UpdateZoom, MovesWithinNeighboursClampsAndResorts) {
  Project p = take(10, {{1, 2}, {3, 4}, {5, 6}});
  ASSERT_TRUE(update_zoom(p, 1, 1.5, 5.5, 0.5));
  expect_ranges(p, {{1, 2}, {2, 5}, {5, 6}}, "within neighbours");
  EXPECT_EQ(p.zooms[1].amount, 1.1);
  ASSERT_TRUE(update_zoom(p, 2, 9.95, 99, 9));
  expect_ranges(p, {{1, 2}, {2, 5}, {9.8, 10}}, "last");
  EXPECT_EQ(p.zooms[2].amount, 4.0);

  // Overlapping planned segments: pushed behind its previous neighbour's end, the segment passes
  // the next start and the list is re-sorted.
  Project overlapped = take(10, {{0, 5}, {1, 2}, {3, 4}});
  ASSERT_TRUE(update_zoom(overlapped, 1, 1, 2, 3));
  expect_ranges(overlapped, {{0, 5}, {3, 4}, {5, 5.2}}, "re-sorted");
  EXPECT_EQ(overlapped.zooms[2].amount, 3);
}

TEST(ZoomEdits, BadPositionsAreRefusedWithoutAChange) {
  Project p = take(10, {{1, 2}, {3, 4}, {5, 6}});
  const Project before = p;
  EXPECT_EQ(update_zoom(p, 3, 1, 2, 2).error(), "no such zoom segment");
  EXPECT_EQ(set_zoom_focus(p, 3, {}).error(), "no such zoom segment");
  EXPECT_EQ(set_zoom_style(p, 3, ZoomStyle::Slow).error(), "no such zoom segment");
  EXPECT_EQ(delete_zoom(p, 3).error(), "no such zoom segment");
  EXPECT_EQ(p, before);
  Project empty = take(10);
  EXPECT_EQ(delete_zoom(empty, 0).error(), "no such zoom segment");
  Project tiny = take(0.1, {{0, 0.2}});
  EXPECT_EQ(update_zoom(tiny, 0, 0, 0.2, 2).error(), "no such zoom segment");
}

TEST(ZoomEdits, FocusStyleAndDelete) {
  Project p = take(10, {{1, 2}, {3, 4}});
  ASSERT_TRUE(set_zoom_focus(p, 0, ZoomMode{ZoomMode::Manual{{0.3, 1.7}}}));
  EXPECT_EQ(p.zooms[0].mode, (ZoomMode{ZoomMode::Manual{{0.3, 1.0}}}));
  ASSERT_TRUE(set_zoom_focus(p, 0, {}));
  EXPECT_EQ(p.zooms[0].mode, ZoomMode{});
  ASSERT_TRUE(set_zoom_style(p, 1, ZoomStyle::Snappy));
  EXPECT_EQ(p.zooms[1].style, ZoomStyle::Snappy);
  ASSERT_TRUE(delete_zoom(p, 0));
  expect_ranges(p, {{3, 4}}, "later ones move up");
}

TEST(PlanZoomAuto, ClampsTheAmountAndReplacesEverySegment) {
  Project p = take(30, {{10, 12}});
  p.zooms[0].mode = ZoomMode{ZoomMode::Manual{{0.2, 0.2}}};
  p.zoom_config.hold = 1.0;
  p.events = {{InputEvent::Click{1.0, {0.5, 0.5}}}};
  plan_zoom_auto(p, 10);
  EXPECT_EQ(p.zoom_config.amount, 4.0);
  EXPECT_TRUE(p.zoom_config.auto_zoom_on_click);
  EXPECT_EQ(p.zoom_config.hold, 1.0);  // the rest of the config stays
  expect_ranges(p, {{0.7, 2.0}}, "planned with the project's hold");
  EXPECT_EQ(p.zooms[0].amount, 4.0);
  plan_zoom_auto(p, 0.5);
  EXPECT_EQ(p.zoom_config.amount, 1.2);
}

}  // namespace
}  // namespace tarno_lib::edits
