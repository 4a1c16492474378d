#include "mirel_zoom/edit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "mirel_project/project.h"

namespace mirel_zoom::edit {
namespace {

using mirel_project::InputEvent;
using mirel_project::ZoomConfig;
using mirel_project::ZoomKeyframe;
using mirel_project::ZoomMode;
using mirel_project::ZoomStyle;

InputEvent mark(double t) { return {InputEvent::ZoomMark{t, {0.5, 0.5}}}; }
InputEvent click(double t, double x = 0.5, double y = 0.5) { return {InputEvent::Click{t, {x, y}}}; }
InputEvent key(double t) { return {InputEvent::KeyType{t}}; }
InputEvent move(double t, double x = 0.5) { return {InputEvent::Move{t, {x, 0.5}}}; }
InputEvent scroll(double t, double x) { return {InputEvent::Scroll{t, {x, 0.5}, 1.0}}; }

ZoomConfig on_click() {
  ZoomConfig c;
  c.auto_zoom_on_click = true;
  return c;
}

// Every cluster its own segment, so the clusters can be counted.
ZoomConfig separate() {
  ZoomConfig c = on_click();
  c.min_rezoom_interval = -100;
  return c;
}

using Ranges = std::vector<std::pair<double, double>>;

Ranges ranges(const std::vector<ZoomKeyframe>& zooms) {
  Ranges out;
  for (const auto& z : zooms) out.emplace_back(z.start, z.end);
  return out;
}

void expect_ranges(const std::vector<ZoomKeyframe>& zooms, const Ranges& expected, const std::string& what) {
  const Ranges got = ranges(zooms);
  ASSERT_EQ(got.size(), expected.size()) << what;
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].first, expected[i].first, 1e-9) << what << " #" << i;
    EXPECT_NEAR(got[i].second, expected[i].second, 1e-9) << what << " #" << i;
  }
}

TEST(PlanAutoZooms, Table) {
  struct Case {
    std::string what;
    std::vector<InputEvent> events;
    double duration;
    ZoomConfig config;
    Ranges expected;
  };
  ZoomConfig marks_only;
  const std::vector<Case> cases = {
      {"no events", {}, 10, on_click(), {}},
      {"clicks while click zooms are off", {click(1), click(1.5)}, 10, marks_only, {}},
      {"one pair", {mark(5), mark(8)}, 10, marks_only, {{4.7, 8}}},
      {"odd mark runs to the end", {mark(1), mark(2), mark(3)}, 10, marks_only, {{0.7, 2}, {2.7, 10}}},
      {"start never below zero", {mark(0.1), mark(1)}, 10, marks_only, {{0, 1}}},
      {"mark beyond the take", {mark(12)}, 10, marks_only, {}},
      {"marks sorted before pairing", {mark(8), mark(5)}, 10, marks_only, {{4.7, 8}}},
      {"one cluster", {click(1.0), click(1.5), click(2.0)}, 30, on_click(), {{0.7, 3.8}}},
      {"0.5 s later joins", {click(1.0), click(1.5)}, 30, separate(), {{0.7, 3.3}}},
      {"0.9 s later opens a cluster", {click(1.0), click(1.9)}, 30, separate(), {{0.7, 3.7}, {1.6, 3.7}}},
      {"0.2 away opens a cluster", {click(1.0), click(1.5, 0.7)}, 30, separate(), {{0.7, 3.3}, {1.2, 3.3}}},
      {"an older cluster is never reopened",
       {click(1.0), click(1.2, 0.9), click(1.4)},
       30,
       separate(),
       {{0.7, 3.2}, {0.9, 3.0}, {1.1, 3.2}}},
      {"typing extends", {click(1.0), key(2.0)}, 30, on_click(), {{0.7, 3.8}}},
      {"a move never extends", {click(1.0), move(2.0)}, 30, on_click(), {{0.7, 2.8}}},
      {"a scroll within 1.5 radius extends", {click(1.0), scroll(2.0, 0.7)}, 30, on_click(), {{0.7, 3.8}}},
      {"a scroll beyond 1.5 radius does not", {click(1.0), scroll(2.0, 0.75)}, 30, on_click(), {{0.7, 2.8}}},
      {"the window slides", {click(1.0), key(2.5), key(4.0), key(5.7), key(7.6)}, 30, on_click(), {{0.7, 7.5}}},
      {"a scroll bridges two key presses",
       {click(1.0), key(2.0), scroll(3.5, 0.5), key(5.0)},
       30,
       on_click(),
       {{0.7, 6.8}}},
      {"beyond hold stops the run", {click(1.0), key(2.9), key(3.0)}, 30, on_click(), {{0.7, 2.8}}},
      {"segments merge when closer than the interval",
       {click(1.0), click(1.5), click(2.0), click(5.0, 0.9)},
       30,
       on_click(),
       {{0.7, 6.8}}},
      {"a gap of exactly the interval keeps two",
       {click(1.0), click(1.5), click(2.0), click(5.1, 0.9)},
       30,
       on_click(),
       {{0.7, 3.8}, {4.8, 6.9}}},
      {"end cut at the duration", {click(9.5)}, 10, on_click(), {{9.2, 10}}},
  };
  for (const auto& c : cases) expect_ranges(plan_auto_zooms(c.events, c.duration, c.config), c.expected, c.what);
}

TEST(PlanAutoZooms, SegmentsCarryTheConfigAndMarksComeFirstOnEqualStarts) {
  ZoomConfig c = on_click();
  c.amount = 2.5;
  c.edge_snap_ratio = 0.1;
  // A mark pair and a click cluster both starting at 0.7.
  const std::vector<InputEvent> events{click(1.0), mark(1.0), mark(2.0)};
  auto plan = plan_auto_zooms(events, 10, c);
  ASSERT_EQ(plan.size(), 2u);
  EXPECT_EQ(plan[0].end, 2.0);           // the mark segment
  EXPECT_NEAR(plan[1].end, 3.8, 1e-12);  // the second mark is activity near the click
  for (const auto& z : plan) {
    EXPECT_EQ(z.amount, 2.5);
    EXPECT_EQ(z.edge_snap_ratio, 0.1);
    EXPECT_EQ(z.style, ZoomStyle::Smooth);
    EXPECT_TRUE(std::holds_alternative<ZoomMode::Auto>(z.mode.value));
  }
}

// The planner as the zoom model states it: every cluster walks the whole list.
std::vector<ZoomKeyframe> reference_plan(const std::vector<InputEvent>& events, double d, const ZoomConfig& c) {
  std::vector<double> marks;
  for (const auto& e : events)
    if (std::holds_alternative<InputEvent::ZoomMark>(e.value)) marks.push_back(e.t());
  std::stable_sort(marks.begin(), marks.end());
  std::vector<ZoomKeyframe> plan;
  const auto add = [&](std::vector<ZoomKeyframe>& to, double s, double e) {
    ZoomKeyframe z;
    z.start = s;
    z.end = e;
    z.amount = c.amount;
    z.edge_snap_ratio = c.edge_snap_ratio;
    to.push_back(z);
  };
  for (size_t i = 0; i < marks.size(); i += 2) {
    const double s = std::max(marks[i] - c.pre_roll, 0.0);
    const double e = i + 1 < marks.size() ? std::min(marks[i + 1], d) : d;
    if (e > s) add(plan, s, e);
  }
  struct P {
    double t, x, y;
  };
  std::vector<P> points;
  for (const auto& e : events) {
    if (const auto* k = std::get_if<InputEvent::Click>(&e.value)) points.push_back({k->t, k->pos.x, k->pos.y});
    if (const auto* k = std::get_if<InputEvent::DragStart>(&e.value)) points.push_back({k->t, k->pos.x, k->pos.y});
  }
  std::stable_sort(points.begin(), points.end(), [](const P& a, const P& b) { return a.t < b.t; });
  struct C {
    double sx, sy, first, last;
    int n;
  };
  std::vector<C> clusters;
  for (const auto& p : points) {
    if (!clusters.empty()) {
      C& k = clusters.back();
      if (p.t - k.last <= c.merge_gap && std::hypot(p.x - k.sx / k.n, p.y - k.sy / k.n) <= c.merge_radius) {
        k.sx += p.x, k.sy += p.y, k.last = p.t, ++k.n;
        continue;
      }
    }
    clusters.push_back({p.x, p.y, p.t, p.t, 1});
  }
  std::vector<ZoomKeyframe> clicks;
  for (const auto& k : clusters) {
    double j = k.last;
    for (const auto& e : events) {
      const double t = e.t();
      if (!(j < t && t <= j + c.hold)) continue;
      std::visit(
          [&](const auto& ev) {
            using E = std::decay_t<decltype(ev)>;
            if constexpr (std::is_same_v<E, InputEvent::KeyType>)
              j = t;
            else if constexpr (!std::is_same_v<E, InputEvent::Move>)
              if (std::hypot(ev.pos.x - k.sx / k.n, ev.pos.y - k.sy / k.n) <= 1.5 * c.merge_radius) j = t;
          },
          e.value);
    }
    const double e = std::min(j + c.hold, d);
    const double s = std::max(k.first - c.pre_roll, 0.0);
    if (!(e > s)) continue;
    if (!clicks.empty() && s < clicks.back().end + c.min_rezoom_interval)
      clicks.back().end = std::max(clicks.back().end, e);
    else
      add(clicks, s, e);
  }
  plan.insert(plan.end(), clicks.begin(), clicks.end());
  std::stable_sort(plan.begin(), plan.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
  return plan;
}

TEST(PlanAutoZooms, AgreesWithTheWholeListWalkInAndOutOfTimeOrder) {
  // Time-ordered events let each walk skip ahead; the plan must not change.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> time(0, 60), place(0.3, 0.7);
  std::vector<InputEvent> events;
  for (int i = 0; i < 3000; ++i) {
    const double t = time(rng);
    switch (i % 5) {
      case 0:
        events.push_back(click(t, place(rng), place(rng)));
        break;
      case 1:
        events.push_back(i % 3 ? key(t) : InputEvent{InputEvent::DragStart{t, {place(rng), 0.5}}});
        break;
      case 2:
        events.push_back(scroll(t, place(rng)));
        break;
      case 3:
        events.push_back(i % 2 ? mark(t) : InputEvent{InputEvent::DragEnd{t, {place(rng), 0.5}}});
        break;
      default:
        events.push_back(move(t, place(rng)));
        break;
    }
  }
  events.push_back(events[10]);  // equal times
  auto sorted = events;
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.t() < b.t(); });
  for (double hold : {0.02, 0.1, 0.5, 1.8}) {
    for (const ZoomConfig& base : {on_click(), separate()}) {
      ZoomConfig c = base;
      c.hold = hold;
      c.merge_radius = 0.05;
      EXPECT_TRUE(plan_auto_zooms(sorted, 60, c) == reference_plan(sorted, 60, c)) << hold;
      EXPECT_TRUE(plan_auto_zooms(events, 60, c) == reference_plan(events, 60, c)) << hold;
    }
  }
}

TEST(PlanAutoZooms, PointsAtTheMergeRadiusAgreeWithTheWholeListWalk) {
  // Pairs of clicks (and a scroll after each) at the radius, one rounding step in and out, along
  // the axes and diagonals: the quick distance bounds must side with hypot() every time.
  ZoomConfig c = separate();
  c.merge_radius = 0.05;
  const double reach = 1.5 * c.merge_radius;
  std::vector<InputEvent> events;
  double t = 0;
  for (double r : {c.merge_radius, reach}) {
    for (double d : {std::nextafter(r, 0.0), r, std::nextafter(r, 1.0)}) {
      for (double angle : {0.0, 0.25 * std::numbers::pi, 0.5 * std::numbers::pi, 0.3}) {
        const double x = 0.4 + d * std::cos(angle);
        const double y = 0.4 + d * std::sin(angle);
        events.push_back(click(t, 0.4, 0.4));
        events.push_back(click(t + 0.1, x, y));
        events.push_back(scroll(t + 0.2, x));
        t += 20;
      }
    }
  }
  EXPECT_TRUE(plan_auto_zooms(events, t, c) == reference_plan(events, t, c));
}

ZoomKeyframe segment(double start, double end) {
  ZoomKeyframe z;
  z.start = start;
  z.end = end;
  z.amount = 2.0;
  return z;
}

std::vector<ZoomKeyframe> list(const Ranges& r) {
  std::vector<ZoomKeyframe> out;
  for (auto [s, e] : r) out.push_back(segment(s, e));
  return out;
}

TEST(InsertZoomSegment, Table) {
  struct Case {
    std::string what;
    Ranges before;
    std::pair<double, double> request;
    bool inserted;
    size_t index;
    Ranges after;
  };
  const std::vector<Case> cases = {
      {"empty list", {}, {3, 5}, true, 0, {{3, 5}}},
      {"pushed behind its neighbour, not cut at the take", {{8, 9.5}}, {9, 10}, true, 1, {{8, 9.5}, {9.5, 10.5}}},
      {"gap under 0.2", {{2, 4.1}, {4.25, 6}}, {4, 6}, false, 1, {{2, 4.1}, {4.25, 6}}},
      {"length cut to the gap", {{1, 2}, {3.5, 6}}, {3, 5}, true, 1, {{1, 2}, {2, 3.5}, {3.5, 6}}},
      {"short request keeps 0.2", {}, {1, 1.05}, true, 0, {{1, 1.2}}},
      {"equal starts go after", {{1, 2}}, {1, 3}, true, 1, {{1, 2}, {2, 4}}},
      {"overlapping neighbours leave no room", {{1, 4}, {2, 5}}, {1.5, 3}, false, 1, {{1, 4}, {2, 5}}},
  };
  for (const auto& c : cases) {
    auto zooms = list(c.before);
    auto r = insert_zoom_segment(zooms, segment(c.request.first, c.request.second));
    EXPECT_EQ(r.inserted, c.inserted) << c.what;
    EXPECT_EQ(r.index, c.index) << c.what;
    expect_ranges(zooms, c.after, c.what);
  }
}

TEST(InsertZoomSegment, FillingAGapExactlyStartsAtThePreviousEnd) {
  // The gap 0.36 - 0.1 rounds so that next_start - length lies below prev_end.
  auto zooms = list({{0, 0.1}, {0.36, 1}});
  ASSERT_LT(0.36 - (0.36 - 0.1), 0.1);
  auto r = insert_zoom_segment(zooms, segment(0.15, 0.9));
  ASSERT_TRUE(r.inserted);
  EXPECT_EQ(zooms[1].start, 0.1);
  EXPECT_NEAR(zooms[1].end, 0.36, 1e-15);
}

TEST(MoveZoomSegment, Table) {
  struct Case {
    std::string what;
    Ranges before;
    size_t index;
    std::pair<double, double> request;
    double limit;
    bool moved;
    Ranges after;
  };
  const Ranges three = {{1, 2}, {3, 4}, {5, 6}};
  const std::vector<Case> cases = {
      {"within neighbours", three, 1, {1.5, 5.5}, 10, true, {{1, 2}, {2, 5}, {5, 6}}},
      {"last one stops at the limit", three, 2, {5, 99}, 10, true, {{1, 2}, {3, 4}, {5, 10}}},
      {"late start keeps 0.2", three, 2, {9.95, 99}, 10, true, {{1, 2}, {3, 4}, {9.8, 10}}},
      {"reversed ends keep 0.2", three, 0, {1.5, 1.0}, 10, true, {{1.5, 1.7}, {3, 4}, {5, 6}}},
      {"room under 0.2 still moves",
       {{1, 2}, {2.1, 3}, {2.15, 4}},
       1,
       {2.5, 2.9},
       10,
       true,
       {{1, 2}, {2, 2.2}, {2.15, 4}}},
      {"no such index", three, 3, {1, 2}, 10, false, three},
      {"limit under 0.2", three, 0, {1, 2}, 0.19, false, three},
  };
  for (const auto& c : cases) {
    auto zooms = list(c.before);
    EXPECT_EQ(move_zoom_segment(zooms, c.index, c.request.first, c.request.second, c.limit), c.moved) << c.what;
    expect_ranges(zooms, c.after, c.what);
  }
}

TEST(ParseZoomStyle, Words) {
  EXPECT_EQ(parse_zoom_style("smooth"), ZoomStyle::Smooth);
  EXPECT_EQ(parse_zoom_style("  SNAPPY \t"), ZoomStyle::Snappy);
  EXPECT_EQ(parse_zoom_style("\u3000Slow\u00a0"), ZoomStyle::Slow);
  EXPECT_EQ(parse_zoom_style("slower"), std::nullopt);
  EXPECT_EQ(parse_zoom_style("sl ow"), std::nullopt);
  EXPECT_EQ(parse_zoom_style(""), std::nullopt);
  EXPECT_EQ(parse_zoom_style("\xc5\xbfmooth"), std::nullopt);  // long s does not fold to "s"
}

// The path as the camera model defines it: every sample scans the segments in list order.
CameraPath reference_path(const mirel_project::Project& p) {
  std::vector<std::pair<double, Vec2>> points;
  for (const auto& e : p.events)
    std::visit(
        [&](const auto& ev) {
          if constexpr (!std::is_same_v<std::decay_t<decltype(ev)>, InputEvent::KeyType>)
            points.push_back({ev.t, {ev.pos.x, ev.pos.y}});
        },
        e.value);
  std::stable_sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  CameraPath path;
  path.rate = std::max(p.source.fps, 1.0);
  const auto n = static_cast<uint64_t>(std::max(std::ceil(p.source.duration * path.rate), 1.0));
  const double dt = 1.0 / path.rate;
  CameraState state;
  state.smooth_pointer = points.empty() ? Vec2{0.5, 0.5} : points.front().second;
  Vec2 pointer = state.smooth_pointer;
  size_t cursor = 0;
  const auto& zc = p.zoom_config;
  for (uint64_t j = 0; j <= n; ++j) {
    const double t = static_cast<double>(j) * dt;
    while (cursor < points.size() && points[cursor].first <= t) pointer = points[cursor++].second;
    ZoomTarget target;
    ZoomConfig c = zc;
    for (const auto& z : p.zooms) {
      if (z.start <= t && t < z.end) {
        const auto* m = std::get_if<ZoomMode::Manual>(&z.mode.value);
        target =
            m ? ZoomTarget::manual(z.amount, {m->pos.x, m->pos.y}) : ZoomTarget::automatic(z.amount, z.edge_snap_ratio);
        const double f = z.style == ZoomStyle::Snappy ? 0.55 : z.style == ZoomStyle::Slow ? 1.8 : 1.0;
        c.hl_zoom *= f;
        c.hl_pan *= f;
        break;
      }
    }
    path.samples.push_back(spring_step(state, pointer, target, c, dt));
  }
  return path;
}

TEST(PlanProjectCameraPath, SameSamplesAsScanningEverySegment) {
  // Overlapping segments in no particular order, empty and reversed ones, all three styles.
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(0, 1);
  mirel_project::Project p;
  p.source.duration = 40;
  p.source.fps = 30;
  for (int i = 0; i < 2000; ++i) p.events.push_back(i % 7 == 0 ? key(u(rng) * 40) : move(u(rng) * 40, u(rng)));
  for (int i = 0; i < 60; ++i) {
    ZoomKeyframe z = segment(u(rng) * 40, u(rng) * 40);
    z.amount = 1 + 3 * u(rng);
    z.style = static_cast<ZoomStyle>(i % 3);
    z.edge_snap_ratio = u(rng) * 0.3;
    if (i % 4 == 0) z.mode.value = ZoomMode::Manual{{u(rng), u(rng)}};
    p.zooms.push_back(z);
  }
  const auto same = [](const CameraPath& fast, const CameraPath& slow) {
    ASSERT_EQ(fast.samples.size(), slow.samples.size());
    EXPECT_EQ(fast.rate, slow.rate);
    for (size_t i = 0; i < fast.samples.size(); ++i) {
      ASSERT_EQ(fast.samples[i].x, slow.samples[i].x) << i;
      ASSERT_EQ(fast.samples[i].y, slow.samples[i].y) << i;
      ASSERT_EQ(fast.samples[i].zoom, slow.samples[i].zoom) << i;
    }
  };
  same(plan_project_camera_path(p), reference_path(p));
  // Positioned events in time order are read in place; key presses may sit anywhere between them.
  std::stable_sort(p.events.begin(), p.events.end(),
                   [](const InputEvent& a, const InputEvent& b) { return a.t() < b.t(); });
  p.events.push_back(key(0.5));
  same(plan_project_camera_path(p), reference_path(p));
}

}  // namespace
}  // namespace mirel_zoom::edit
