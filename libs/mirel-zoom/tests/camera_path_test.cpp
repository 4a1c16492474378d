#include "mirel_zoom/camera_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace mirel_zoom {
namespace {

using mirel_project::InputEvent;
using mirel_project::ZoomConfig;
using mirel_project::ZoomKeyframe;
using mirel_project::ZoomStyle;

ZoomKeyframe auto_segment(double start, double end, double amount, double snap) {
  ZoomKeyframe s;
  s.start = start;
  s.end = end;
  s.amount = amount;
  s.edge_snap_ratio = snap;
  return s;
}

// Half-lives of 0: every spring reaches its goal in one step.
const ZoomConfig kInstant{.hl_zoom = 0.0, .hl_pan = 0.0, .hl_cursor = 0.0, .dead_zone = 0.1};

TEST(SpringStep, ZeroHalfLifeReachesTheGoalInOneStep) {
  CameraState state;
  auto out = spring_step(state, {0.8, 0.3}, ZoomTarget::manual(2.0, {0.7, 0.4}), kInstant, 1.0 / 60);
  EXPECT_NEAR(state.smooth_pointer.x, 0.8, 1e-9);
  EXPECT_NEAR(out.zoom, 2.0, 1e-9);
  EXPECT_NEAR(out.x, 0.7, 1e-9);
  EXPECT_NEAR(out.y, 0.4, 1e-9);
}

TEST(SpringStep, CentreIsExactlyHalfAtZoomOne) {
  CameraState state;
  state.center = {0.9, 0.1};
  auto out = spring_step(state, {0.95, 0.05}, ZoomTarget::none(), ZoomConfig{}, 0.5);
  EXPECT_EQ(out.x, 0.5);
  EXPECT_EQ(out.y, 0.5);
  EXPECT_EQ(state.held_target.x, 0.5);
}

TEST(SpringStep, DeadZoneIsMeasuredAgainstTheCentre) {
  struct Case {
    Vec2 pos;
    bool moves;
  };
  // Centre 0.5; dead zone 0.1 on either axis.
  const Case cases[] = {{{0.6, 0.5}, false}, {{0.5, 0.41}, false}, {{0.61, 0.5}, true}, {{0.5, 0.38}, true}};
  for (const auto& c : cases) {
    CameraState state;
    state.zoom = 2.0;
    state.held_target = {0.3, 0.3};
    spring_step(state, {0.5, 0.5}, ZoomTarget::manual(2.0, c.pos), ZoomConfig{}, 1.0 / 60);
    if (c.moves) {
      EXPECT_EQ(state.held_target.x, c.pos.x);
      EXPECT_EQ(state.held_target.y, c.pos.y);
    } else {
      EXPECT_EQ(state.held_target.x, 0.3) << c.pos.x << "," << c.pos.y;
    }
  }
}

TEST(SpringStep, ZoomingOutIsFaster) {
  // One step of the zoom spring, by hand, with h = 0.3 x 0.85 when the goal lies below the zoom.
  CameraState state;
  state.zoom = 2.0;
  auto out = spring_step(state, {0.5, 0.5}, ZoomTarget::none(), ZoomConfig{}, 0.1);
  const double omega = 1.3862943611198906 / (0.3 * 0.85);
  const double expected = (1.0 + omega * 1.0 * 0.1) * std::exp(-omega * 0.1) + 1.0;
  EXPECT_NEAR(out.zoom, expected, 1e-12);
}

TEST(PlanCameraPath, SampleCountsAndRate) {
  struct Case {
    double duration;
    double fps;
    size_t samples;
    double rate;
  };
  const Case cases[] = {{2.5, 30, 76, 30}, {0.0, 30, 2, 30}, {-3.0, 60, 2, 60}, {3.0, 0.5, 4, 1}, {1.0, NAN, 2, 1}};
  for (const auto& c : cases) {
    auto path = plan_camera_path({}, {}, c.duration, c.fps, ZoomConfig{});
    EXPECT_EQ(path.samples.size(), c.samples) << c.duration << " @ " << c.fps;
    EXPECT_EQ(path.rate, c.rate);
  }
}

TEST(PlanCameraPath, NoSegmentsStaysCentred) {
  std::vector<InputEvent> events{
      {InputEvent::Move{0.0, {0.1, 0.9}}}, {InputEvent::Click{0.5, {0.95, 0.05}}}, {InputEvent::KeyType{0.7}}};
  auto path = plan_camera_path(events, {}, 1.0, 30, ZoomConfig{});
  for (const auto& s : path.samples) {
    EXPECT_EQ(s.x, 0.5);
    EXPECT_EQ(s.y, 0.5);
    EXPECT_EQ(s.zoom, 1.0);
  }
}

TEST(PlanCameraPath, EdgeSnapHoldsTheCentreAtTheClampBound) {
  std::vector<InputEvent> events{{InputEvent::Move{0.0, {0.9, 0.5}}}};
  std::vector<ZoomKeyframe> zooms{auto_segment(2.0, 4.0, 2.0, 0.25)};
  auto path = plan_camera_path(events, zooms, 6.0, 30, ZoomConfig{});
  const auto inside = camera_at(&path, 3.9);
  EXPECT_NEAR(inside.zoom, 2.0, 0.01);
  EXPECT_NEAR(inside.x, 1.0 - 0.5 / inside.zoom, 1e-12);
  EXPECT_NEAR(inside.x, 0.75, 0.005);
  const auto after = camera_at(&path, 6.0);
  EXPECT_NEAR(after.zoom, 1.0, 0.01);
  EXPECT_NEAR(after.x, 0.5, 0.01);
}

TEST(PlanCameraPath, ManualAimStopsAtTheLowestCentre) {
  ZoomKeyframe manual = auto_segment(0.0, 5.0, 2.0, 0.0);
  manual.mode.value = mirel_project::ZoomMode::Manual{{0.05, 0.5}};
  std::vector<ZoomKeyframe> zooms{manual};
  auto path = plan_camera_path({}, zooms, 5.0, 30, ZoomConfig{});
  EXPECT_NEAR(camera_at(&path, 4.9).x, 0.25, 1e-3);
}

TEST(PlanCameraPath, FirstSegmentInListOrderDecidesAndEndIsExclusive) {
  std::vector<ZoomKeyframe> zooms{auto_segment(0.0, 1.0, 3.0, 0.0), auto_segment(0.0, 2.0, 1.5, 0.0)};
  auto path = plan_camera_path({}, zooms, 2.0, 1, kInstant);
  ASSERT_EQ(path.samples.size(), 3u);
  EXPECT_NEAR(path.samples[0].zoom, 3.0, 1e-9);
  EXPECT_NEAR(path.samples[1].zoom, 1.5, 1e-9);  // t = 1 is past the first segment
  EXPECT_NEAR(path.samples[2].zoom, 1.0, 1e-9);
}

TEST(PlanCameraPath, StyleScalesZoomAndPanOnly) {
  auto zoom_after_one_step = [](ZoomStyle style) {
    ZoomKeyframe s = auto_segment(0.0, 10.0, 2.0, 0.0);
    s.style = style;
    std::vector<ZoomKeyframe> zooms{s};
    return plan_camera_path({}, zooms, 0.0, 10, ZoomConfig{}).samples[0].zoom;
  };
  auto by_hand = [](double h) {
    const double omega = 1.3862943611198906 / h;
    return (-1.0 + omega * -1.0 * 0.1) * std::exp(-omega * 0.1) + 2.0;
  };
  EXPECT_NEAR(zoom_after_one_step(ZoomStyle::Smooth), by_hand(0.3), 1e-12);
  EXPECT_NEAR(zoom_after_one_step(ZoomStyle::Snappy), by_hand(0.165), 1e-12);
  EXPECT_NEAR(zoom_after_one_step(ZoomStyle::Slow), by_hand(0.54), 1e-12);
}

// The path as its definition steps it: every sample one spring_step, the pointer the last positioned
// event at or before the sample, the first segment in list order holding the sample aiming, its
// style scaling the zoom and pan half-lives.
CameraPath stepped_path(const std::vector<InputEvent>& events, const std::vector<ZoomKeyframe>& zooms, double duration,
                        double fps, const ZoomConfig& config) {
  std::vector<std::pair<double, Vec2>> points;
  for (const auto& e : events)
    if (auto pos = e.pos()) points.emplace_back(e.t(), *pos);
  std::stable_sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  CameraPath path;
  path.rate = std::max(fps, 1.0);
  const auto last = static_cast<uint64_t>(std::max(std::ceil(duration * path.rate), 1.0));
  const double step = 1.0 / path.rate;
  CameraState state;
  state.smooth_pointer = points.empty() ? Vec2{0.5, 0.5} : points.front().second;
  Vec2 pointer = state.smooth_pointer;
  size_t next = 0;
  for (uint64_t j = 0; j <= last; ++j) {
    const double t = static_cast<double>(j) * step;
    while (next < points.size() && points[next].first <= t) pointer = points[next++].second;
    ZoomTarget target;
    ZoomConfig c = config;
    for (const auto& z : zooms) {
      if (!(z.start <= t && t < z.end)) continue;
      const auto* manual = std::get_if<mirel_project::ZoomMode::Manual>(&z.mode.value);
      target = manual ? ZoomTarget::manual(z.amount, manual->pos) : ZoomTarget::automatic(z.amount, z.edge_snap_ratio);
      c.hl_zoom *= mirel_project::zoom_style_factor(z.style);
      c.hl_pan *= mirel_project::zoom_style_factor(z.style);
      break;
    }
    path.samples.push_back(spring_step(state, pointer, target, c, step));
  }
  return path;
}

TEST(PlanCameraPath, IsTheSteppedPathBitForBitAlsoOverAReusedPointerTrail) {
  // Two minutes at 60 fps: a pointer wandering in jumps and slow drifts (across the dead zone both
  // ways), overlapping segments, a manual aim, every style, zooms in and out.
  std::vector<InputEvent> events;
  uint32_t seed = 7;
  const auto unit = [&] { return (seed = seed * 1664525u + 1013904223u) / 4294967296.0; };
  for (int i = 0; i < 12000; ++i) {
    const double t = i * 0.01;
    const Vec2 pos{0.5 + 0.45 * std::sin(t * 0.7) * (i % 900 < 450 ? 1 : unit()), 0.5 + 0.4 * std::cos(t * 1.3)};
    if (i % 37 == 0)
      events.push_back({InputEvent::KeyType{t}});
    else if (i % 53 == 0)
      events.push_back({InputEvent::Click{t, pos}});
    else
      events.push_back({InputEvent::Move{t, pos}});
  }
  std::vector<ZoomKeyframe> zooms{auto_segment(5, 20, 2.0, 0.25), auto_segment(15, 30, 3.0, 0.0),
                                  auto_segment(40, 41.5, 1.4, 0.1), auto_segment(70, 95, 2.5, 0.25)};
  zooms[1].style = ZoomStyle::Snappy;
  zooms[2].style = ZoomStyle::Slow;
  zooms.push_back(auto_segment(50, 62, 2.2, 0.0));
  zooms.back().mode.value = mirel_project::ZoomMode::Manual{{0.05, 0.9}};
  std::vector<InputEvent> shuffled = events;
  std::swap(shuffled[10], shuffled[5000]);  // out of time order: the sorted copy is read
  const ZoomConfig config;
  const struct {
    const std::vector<InputEvent>* events;
    double duration;
    double fps;
  } cases[] = {{&events, 120.0, 60}, {&shuffled, 120.0, 60}, {&events, 0.0, 60}, {&events, 7.3, 0.5}};
  for (const auto& c : cases) {
    const CameraPath want = stepped_path(*c.events, zooms, c.duration, c.fps, config);
    const CameraPath direct = plan_camera_path(*c.events, zooms, c.duration, c.fps, config);
    const PointerTrail trail = plan_pointer_trail(*c.events, c.duration, c.fps, config.hl_cursor);
    const CameraPath reused = plan_camera_path(trail, zooms, config);
    ASSERT_EQ(direct.samples.size(), want.samples.size()) << c.duration;
    ASSERT_EQ(reused.samples.size(), want.samples.size()) << c.duration;
    EXPECT_EQ(direct.rate, want.rate);
    for (size_t j = 0; j < want.samples.size(); ++j) {
      for (const CameraPath* got : {&direct, &reused}) {
        ASSERT_EQ(got->samples[j].x, want.samples[j].x) << "sample " << j << " of " << c.duration << " s";
        ASSERT_EQ(got->samples[j].y, want.samples[j].y) << "sample " << j;
        ASSERT_EQ(got->samples[j].zoom, want.samples[j].zoom) << "sample " << j;
      }
    }
  }
}

TEST(CameraAt, ReadingRule) {
  CameraPath path{{{0.1, 0.2, 1.0}, {0.3, 0.4, 2.0}, {0.5, 0.6, 3.0}}, 10.0};
  struct Case {
    double t;
    CameraSample expected;
  };
  const Case cases[] = {
      {-1.0, {0.1, 0.2, 1.0}}, {0.15, {0.4, 0.5, 2.5}}, {0.2, {0.5, 0.6, 3.0}}, {99.0, {0.5, 0.6, 3.0}}};
  for (const auto& c : cases) {
    auto s = camera_at(&path, c.t);
    EXPECT_NEAR(s.x, c.expected.x, 1e-12) << c.t;
    EXPECT_NEAR(s.y, c.expected.y, 1e-12) << c.t;
    EXPECT_NEAR(s.zoom, c.expected.zoom, 1e-12) << c.t;
  }
  CameraPath empty;
  EXPECT_EQ(camera_at(&empty, 1.0).zoom, 1.0);
  EXPECT_EQ(camera_at(nullptr, 1.0).x, 0.5);
}

}  // namespace
}  // namespace mirel_zoom
