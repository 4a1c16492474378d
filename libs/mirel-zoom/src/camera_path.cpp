#include "mirel_zoom/camera_path.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mirel_zoom {
namespace {

namespace mp = mirel_project;

struct PathPoint {
  double t = 0.0;
  Vec2 pos;
};

constexpr double kLn4 = 1.3862943611198906;
constexpr double kZoomOutFactor = 0.85;

// The exact step of a critically damped spring with half-life h.
void spring(double& x, double& v, double goal, double half_life, double dt) {
  const double omega = kLn4 / std::max(half_life, 0.0001);
  const double delta = x - goal;
  const double a = v + omega * delta;
  const double d = std::exp(-omega * dt);
  x = (delta + a * dt) * d + goal;
  v = (v - omega * a * dt) * d;
}

double edge_snap(double c, double r) {
  if (r <= 0.0) return c;
  if (c < r) return std::max(c - (r - c), 0.0);
  if (c > 1.0 - r) return std::min(c - (1.0 - r) + c, 1.0);
  return c;
}

}  // namespace

CameraSample spring_step(CameraState& s, Vec2 pointer, const ZoomTarget& target, const mp::ZoomConfig& c, double dt) {
  spring(s.smooth_pointer.x, s.smooth_pointer_velocity.x, pointer.x, c.hl_cursor, dt);
  spring(s.smooth_pointer.y, s.smooth_pointer_velocity.y, pointer.y, c.hl_cursor, dt);

  double goal_zoom = 1.0;
  if (target.kind == ZoomTarget::Kind::None) {
    s.held_target = {0.5, 0.5};
  } else {
    Vec2 aim = target.pos;
    if (target.kind == ZoomTarget::Kind::Auto)
      aim = {edge_snap(s.smooth_pointer.x, target.edge_snap_ratio),
             edge_snap(s.smooth_pointer.y, target.edge_snap_ratio)};
    goal_zoom = target.amount;
    // The aim is measured against the current centre, not the held target.
    if (std::max(std::abs(aim.x - s.center.x), std::abs(aim.y - s.center.y)) > c.dead_zone) s.held_target = aim;
  }

  const double hl_zoom = goal_zoom < s.zoom ? c.hl_zoom * kZoomOutFactor : c.hl_zoom;
  spring(s.zoom, s.zoom_velocity, goal_zoom, hl_zoom, dt);
  spring(s.center.x, s.center_velocity.x, s.held_target.x, c.hl_pan, dt);
  spring(s.center.y, s.center_velocity.y, s.held_target.y, c.hl_pan, dt);

  const double lo = 0.5 / std::max(s.zoom, 1.0);
  const double hi = 1.0 - lo;
  s.center.x = std::min(std::max(s.center.x, lo), hi);
  s.center.y = std::min(std::max(s.center.y, lo), hi);
  return {s.center.x, s.center.y, s.zoom};
}

CameraPath plan_camera_path(std::span<const mp::InputEvent> events, std::span<const mp::ZoomKeyframe> zooms,
                            double duration, double fps, const mp::ZoomConfig& config) {
  CameraPath path;
  path.rate = std::isnan(fps) ? 1.0 : std::max(fps, 1.0);
  const double wanted = std::ceil(duration * path.rate);
  uint64_t n = 1;
  if (wanted >= static_cast<double>(std::numeric_limits<uint64_t>::max()))
    n = std::numeric_limits<uint64_t>::max() - 1;
  else if (wanted > 1.0)
    n = static_cast<uint64_t>(wanted);
  const double step = 1.0 / path.rate;

  std::vector<PathPoint> points;
  points.reserve(events.size());
  for (const auto& e : events)
    if (auto pos = e.pos()) points.push_back({e.t(), *pos});
  std::stable_sort(points.begin(), points.end(), [](const PathPoint& a, const PathPoint& b) { return a.t < b.t; });

  CameraState state;
  state.smooth_pointer = points.empty() ? Vec2{0.5, 0.5} : points.front().pos;
  Vec2 pointer = state.smooth_pointer;
  size_t cursor = 0;

  path.samples.reserve(static_cast<size_t>(std::min<uint64_t>(n + 1, 1u << 26)));
  for (uint64_t j = 0; j <= n; ++j) {
    const double t = static_cast<double>(j) * step;
    while (cursor < points.size() && points[cursor].t <= t) pointer = points[cursor++].pos;

    ZoomTarget target;
    mp::ZoomConfig c = config;
    for (const auto& z : zooms) {
      if (z.start <= t && t < z.end) {
        const auto* manual = std::get_if<mp::ZoomMode::Manual>(&z.mode.value);
        target =
            manual ? ZoomTarget::manual(z.amount, manual->pos) : ZoomTarget::automatic(z.amount, z.edge_snap_ratio);
        c.hl_zoom *= mp::zoom_style_factor(z.style);
        c.hl_pan *= mp::zoom_style_factor(z.style);
        break;
      }
    }
    path.samples.push_back(spring_step(state, pointer, target, c, step));
  }
  return path;
}

CameraSample camera_at(const CameraPath* path, double t) {
  if (path == nullptr || path->samples.empty()) return {};
  const auto& s = path->samples;
  const double last = static_cast<double>(s.size() - 1);
  const double scaled = std::isnan(t) ? 0.0 : t * path->rate;
  const double p = std::min(std::max(scaled, 0.0), last);
  const auto i = static_cast<size_t>(std::floor(p));
  if (i + 1 < s.size()) {
    const double f = p - static_cast<double>(i);
    return {(1.0 - f) * s[i].x + f * s[i + 1].x, (1.0 - f) * s[i].y + f * s[i + 1].y,
            s[i].zoom + (s[i + 1].zoom - s[i].zoom) * f};
  }
  return s.back();
}

}  // namespace mirel_zoom
