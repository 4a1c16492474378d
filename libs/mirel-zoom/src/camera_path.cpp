#include "mirel_zoom/camera_path.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <queue>
#include <utility>

namespace mirel_zoom {
namespace {

namespace mp = mirel_project;

struct PathPoint {
  double t = 0.0;
  Vec2 pos;
};

constexpr double kLn4 = 1.3862943611198906;
constexpr double kZoomOutFactor = 0.85;

// The decay of one step, computed on every call.
struct ExactDecay {
  double operator()(double omega, double dt) { return std::exp(-omega * dt); }
};

// The same decay for a path's fixed step, remembered per omega: a path uses only a handful of
// half-lives, and the remembered value is the one exp() gives, so the samples are bit-identical.
class RememberedDecay {
 public:
  double operator()(double omega, double dt) {
    if (m_last < m_used && same(m_omega[m_last], omega)) return m_decay[m_last];
    for (size_t i = 0; i < m_used; ++i) {
      if (same(m_omega[i], omega)) {
        m_last = i;
        return m_decay[i];
      }
    }
    const double d = std::exp(-omega * dt);
    m_last = m_used < kSlots ? m_used++ : (m_next++ % kSlots);
    m_omega[m_last] = omega;
    m_decay[m_last] = d;
    return d;
  }

 private:
  static bool same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

  static constexpr size_t kSlots = 16;
  size_t m_last = 0;
  double m_omega[kSlots] = {};
  double m_decay[kSlots] = {};
  size_t m_used = 0;
  size_t m_next = 0;
};

// The exact step of a critically damped spring with half-life h.
template <class Decay>
void spring(double& x, double& v, double goal, double half_life, double dt, Decay& decay) {
  const double omega = kLn4 / std::max(half_life, 0.0001);
  const double delta = x - goal;
  const double a = v + omega * delta;
  const double d = decay(omega, dt);
  x = (delta + a * dt) * d + goal;
  v = (v - omega * a * dt) * d;
}

double edge_snap(double c, double r) {
  if (r <= 0.0) return c;
  if (c < r) return std::max(c - (r - c), 0.0);
  if (c > 1.0 - r) return std::min(c - (1.0 - r) + c, 1.0);
  return c;
}

template <class Decay>
CameraSample step_springs(CameraState& s, Vec2 pointer, const ZoomTarget& target, const mp::ZoomConfig& c, double dt,
                          Decay& decay) {
  spring(s.smooth_pointer.x, s.smooth_pointer_velocity.x, pointer.x, c.hl_cursor, dt, decay);
  spring(s.smooth_pointer.y, s.smooth_pointer_velocity.y, pointer.y, c.hl_cursor, dt, decay);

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
  spring(s.zoom, s.zoom_velocity, goal_zoom, hl_zoom, dt, decay);
  spring(s.center.x, s.center_velocity.x, s.held_target.x, c.hl_pan, dt, decay);
  spring(s.center.y, s.center_velocity.y, s.held_target.y, c.hl_pan, dt, decay);

  const double lo = 0.5 / std::max(s.zoom, 1.0);
  const double hi = 1.0 - lo;
  s.center.x = std::min(std::max(s.center.x, lo), hi);
  s.center.y = std::min(std::max(s.center.y, lo), hi);
  return {s.center.x, s.center.y, s.zoom};
}

// Answers, for times that only grow, the first segment in list order with start <= t < end: the
// segments are entered in start order and the started ones kept in a heap by list position, so a
// path costs (samples + segments) x log(segments) instead of samples x segments.
class ActiveSegment {
 public:
  explicit ActiveSegment(std::span<const mp::ZoomKeyframe> zooms) : m_zooms(zooms) {
    m_by_start.reserve(zooms.size());
    for (size_t i = 0; i < zooms.size(); ++i)
      if (zooms[i].start < zooms[i].end) m_by_start.push_back(i);  // also drops NaN bounds
    std::stable_sort(m_by_start.begin(), m_by_start.end(),
                     [&](size_t a, size_t b) { return zooms[a].start < zooms[b].start; });
  }

  const mp::ZoomKeyframe* at(double t) {
    while (m_entered < m_by_start.size() && m_zooms[m_by_start[m_entered]].start <= t)
      m_started.push(m_by_start[m_entered++]);
    // A segment that has ended never comes back, since t only grows.
    while (!m_started.empty() && !(t < m_zooms[m_started.top()].end)) m_started.pop();
    return m_started.empty() ? nullptr : &m_zooms[m_started.top()];
  }

 private:
  std::span<const mp::ZoomKeyframe> m_zooms;
  std::vector<size_t> m_by_start;
  size_t m_entered = 0;
  std::priority_queue<size_t, std::vector<size_t>, std::greater<>> m_started;
};

}  // namespace

CameraSample spring_step(CameraState& s, Vec2 pointer, const ZoomTarget& target, const mp::ZoomConfig& c, double dt) {
  ExactDecay decay;
  return step_springs(s, pointer, target, c, dt, decay);
}

namespace {

// The pointer read forward in time straight from events already in time order.
class EventCursor {
 public:
  explicit EventCursor(std::span<const mp::InputEvent> events) : m_events(events) {}
  std::optional<Vec2> first() const {
    for (const auto& e : m_events)
      if (auto pos = e.pos()) return pos;
    return std::nullopt;
  }
  void advance(double t, Vec2& pointer) {
    for (; m_next < m_events.size(); ++m_next) {
      const auto pos = m_events[m_next].pos();
      if (!pos) continue;
      if (!(m_events[m_next].t() <= t)) break;
      pointer = *pos;
    }
  }

 private:
  std::span<const mp::InputEvent> m_events;
  size_t m_next = 0;
};

// The same over a sorted copy of the positioned events.
class PointCursor {
 public:
  explicit PointCursor(std::vector<PathPoint> points) : m_points(std::move(points)) {}
  std::optional<Vec2> first() const {
    if (m_points.empty()) return std::nullopt;
    return m_points.front().pos;
  }
  void advance(double t, Vec2& pointer) {
    while (m_next < m_points.size() && m_points[m_next].t <= t) pointer = m_points[m_next++].pos;
  }

 private:
  std::vector<PathPoint> m_points;
  size_t m_next = 0;
};

// How a path samples a take: rate, the last sample's index and the step between samples.
struct Sampling {
  double rate = 1.0;
  uint64_t last = 1;
  double step = 1.0;
};

Sampling sampling_of(double duration, double fps) {
  Sampling s;
  s.rate = std::isnan(fps) ? 1.0 : std::max(fps, 1.0);
  const double wanted = std::ceil(duration * s.rate);
  if (wanted >= static_cast<double>(std::numeric_limits<uint64_t>::max()))
    s.last = std::numeric_limits<uint64_t>::max() - 1;
  else if (wanted > 1.0)
    s.last = static_cast<uint64_t>(wanted);
  s.step = 1.0 / s.rate;
  return s;
}

template <class Cursor>
PointerTrail run_pointer(Cursor& cursor, const Sampling& sampling, double hl_cursor) {
  PointerTrail trail;
  trail.rate = sampling.rate;
  trail.hl_cursor = hl_cursor;
  Vec2 smoothed = cursor.first().value_or(Vec2{0.5, 0.5});
  Vec2 velocity;
  Vec2 pointer = smoothed;
  RememberedDecay decay;
  trail.smoothed.reserve(static_cast<size_t>(std::min<uint64_t>(sampling.last + 1, 1u << 26)));
  for (uint64_t j = 0; j <= sampling.last; ++j) {
    cursor.advance(static_cast<double>(j) * sampling.step, pointer);
    spring(smoothed.x, velocity.x, pointer.x, hl_cursor, sampling.step, decay);
    spring(smoothed.y, velocity.y, pointer.y, hl_cursor, sampling.step, decay);
    trail.smoothed.push_back(smoothed);
  }
  return trail;
}

// One spring with its half-life's omega and one step's decay worked out once; the step is the
// exact step of spring() with the same numbers.
struct FixedSpring {
  double omega = 0.0;
  double decay = 0.0;

  FixedSpring(double half_life, double dt) : omega(kLn4 / std::max(half_life, 0.0001)), decay(std::exp(-omega * dt)) {}

  void step(double& x, double& v, double goal, double dt) const {
    const double delta = x - goal;
    const double a = v + omega * delta;
    x = (delta + a * dt) * decay + goal;
    v = (v - omega * a * dt) * decay;
  }
};

// The zoom and centre springs of step_springs while one segment (or none) aims the camera.
struct Aim {
  ZoomTarget target;
  FixedSpring zoom_in;
  FixedSpring zoom_out;
  FixedSpring pan;

  Aim(const mp::ZoomKeyframe* z, const mp::ZoomConfig& config, double dt)
      : target(target_of(z)),
        zoom_in(hl_zoom(z, config), dt),
        zoom_out(hl_zoom(z, config) * kZoomOutFactor, dt),
        pan(z ? config.hl_pan * mp::zoom_style_factor(z->style) : config.hl_pan, dt) {}

  static ZoomTarget target_of(const mp::ZoomKeyframe* z) {
    if (!z) return ZoomTarget::none();
    const auto* manual = std::get_if<mp::ZoomMode::Manual>(&z->mode.value);
    return manual ? ZoomTarget::manual(z->amount, manual->pos) : ZoomTarget::automatic(z->amount, z->edge_snap_ratio);
  }
  static double hl_zoom(const mp::ZoomKeyframe* z, const mp::ZoomConfig& config) {
    return z ? config.hl_zoom * mp::zoom_style_factor(z->style) : config.hl_zoom;
  }
};

CameraPath run_camera(const PointerTrail& trail, std::span<const mp::ZoomKeyframe> zooms, const mp::ZoomConfig& config,
                      CameraPath path) {
  path.rate = trail.rate;
  const double step = 1.0 / path.rate;
  path.samples.resize(trail.smoothed.size());
  CameraState s;
  ActiveSegment active(zooms);
  const mp::ZoomKeyframe* segment = nullptr;
  std::optional<Aim> aim;
  for (size_t j = 0; j < trail.smoothed.size(); ++j) {
    const mp::ZoomKeyframe* z = active.at(static_cast<double>(j) * step);
    if (!aim || z != segment) {
      segment = z;
      aim.emplace(z, config, step);
    }
    const ZoomTarget& target = aim->target;
    double goal_zoom = 1.0;
    if (target.kind == ZoomTarget::Kind::None) {
      s.held_target = {0.5, 0.5};
    } else {
      Vec2 at = target.pos;
      if (target.kind == ZoomTarget::Kind::Auto) {
        const Vec2 pointer = trail.smoothed[j];
        at = {edge_snap(pointer.x, target.edge_snap_ratio), edge_snap(pointer.y, target.edge_snap_ratio)};
      }
      goal_zoom = target.amount;
      if (std::max(std::abs(at.x - s.center.x), std::abs(at.y - s.center.y)) > config.dead_zone) s.held_target = at;
    }
    (goal_zoom < s.zoom ? aim->zoom_out : aim->zoom_in).step(s.zoom, s.zoom_velocity, goal_zoom, step);
    aim->pan.step(s.center.x, s.center_velocity.x, s.held_target.x, step);
    aim->pan.step(s.center.y, s.center_velocity.y, s.held_target.y, step);
    const double lo = 0.5 / std::max(s.zoom, 1.0);
    const double hi = 1.0 - lo;
    s.center.x = std::min(std::max(s.center.x, lo), hi);
    s.center.y = std::min(std::max(s.center.y, lo), hi);
    path.samples[j] = {s.center.x, s.center.y, s.zoom};
  }
  return path;
}

// The trail over the events: read in place when they come in time order (a recording's do; no
// copy of a million), else from a sorted copy of the positioned ones.
PointerTrail trail_of(std::span<const mp::InputEvent> events, const Sampling& sampling, double hl_cursor) {
  bool ordered = true;
  double last = -std::numeric_limits<double>::infinity();
  for (const auto& e : events) {
    if (std::holds_alternative<mp::InputEvent::KeyType>(e.value)) continue;
    const double t = e.t();
    if (!(t >= last)) {
      ordered = false;
      break;
    }
    last = t;
  }
  if (ordered) {
    EventCursor cursor(events);
    return run_pointer(cursor, sampling, hl_cursor);
  }
  std::vector<PathPoint> points;
  points.reserve(events.size());
  for (const auto& e : events)
    if (auto pos = e.pos()) points.push_back({e.t(), *pos});
  std::stable_sort(points.begin(), points.end(), [](const PathPoint& a, const PathPoint& b) { return a.t < b.t; });
  PointCursor cursor(std::move(points));
  return run_pointer(cursor, sampling, hl_cursor);
}

}  // namespace

PointerTrail plan_pointer_trail(std::span<const mp::InputEvent> events, double duration, double fps, double hl_cursor) {
  return trail_of(events, sampling_of(duration, fps), hl_cursor);
}

CameraPath plan_camera_path(const PointerTrail& trail, std::span<const mp::ZoomKeyframe> zooms,
                            const mp::ZoomConfig& config, CameraPath reuse) {
  return run_camera(trail, zooms, config, std::move(reuse));
}

CameraPath plan_camera_path(std::span<const mp::InputEvent> events, std::span<const mp::ZoomKeyframe> zooms,
                            double duration, double fps, const mp::ZoomConfig& config) {
  return run_camera(plan_pointer_trail(events, duration, fps, config.hl_cursor), zooms, config, {});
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
