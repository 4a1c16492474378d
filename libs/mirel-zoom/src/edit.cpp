#include "mirel_zoom/edit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "mirel_platform/utf8.h"
#include "mirel_project/project.h"

namespace mirel_zoom::edit {
namespace {

using mirel_project::InputEvent;
using mirel_project::Point;
using mirel_project::ZoomConfig;
using mirel_project::ZoomKeyframe;

struct Cluster {
  double sum_x = 0.0;
  double sum_y = 0.0;
  double first_t = 0.0;
  double last_t = 0.0;
  uint32_t count = 0;
  Point mean() const { return {sum_x / count, sum_y / count}; }
};

double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

// distance(a, b) <= reach, with hypot() only where the two bounds of it cannot tell: it is at least
// the larger and at most the sum of the two sides. The margins keep the rounding out of both.
bool within(Point a, Point b, double reach) {
  const double dx = std::abs(a.x - b.x);
  const double dy = std::abs(a.y - b.y);
  if (std::max(dx, dy) > reach * (1.0 + 1e-9)) return false;
  if (dx + dy <= reach * (1.0 - 1e-9)) return true;
  return distance(a, b) <= reach;
}

// The first index from `from` on whose time is past t, when none before `from` is: a search that
// gallops forward from `from`, so a walk that moves forward pays for how far it moves.
template <class Time>
size_t first_after(size_t n, size_t from, double t, Time&& time_at) {
  size_t lo = from;
  size_t hi = from;
  size_t step = 1;
  while (hi < n && time_at(hi) <= t) {
    lo = hi + 1;
    hi += step;
    step *= 2;
  }
  hi = std::min(hi, n);
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (time_at(mid) <= t)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

ZoomKeyframe planned(double start, double end, const ZoomConfig& config) {
  ZoomKeyframe z;
  z.start = start;
  z.end = end;
  z.amount = config.amount;
  z.edge_snap_ratio = config.edge_snap_ratio;
  return z;  // Auto, Smooth
}

bool is_key(const InputEvent& e) { return std::holds_alternative<InputEvent::KeyType>(e.value); }

// Whether an event with a position extends a cluster whose mean is `mean`.
bool extends_near(const InputEvent& e, Point mean, double reach) {
  return std::visit(
      [&](const auto& ev) {
        using E = std::decay_t<decltype(ev)>;
        if constexpr (std::is_same_v<E, InputEvent::KeyType> || std::is_same_v<E, InputEvent::Move>)
          return false;
        else
          return within(ev.pos, mean, reach);
      },
      e.value);
}

// The extension walk of one cluster: starting from J = last_t, each event with J < t <= J + hold
// moves J to its time when it is a key press (wherever the pointer is) or an event other than a
// move near the cluster's mean. Answers the final J. Walks asked for in time order (the clusters')
// carry their places in the lists from one to the next.
class ExtensionWalk {
 public:
  ExtensionWalk(const PlanEvents& gathered, std::span<const InputEvent> events, const ZoomConfig& config)
      : m_gathered(gathered), m_events(events), m_hold(config.hold), m_reach(1.5 * config.merge_radius) {
    // A run of key presses each within `hold` of the one before carries J to the run's last one.
    const auto& keys = m_gathered.key_times;
    m_run_end.resize(keys.size());
    for (size_t k = keys.size(); k-- > 0;) {
      const bool joins = k + 1 < keys.size() && keys[k + 1] <= keys[k] + m_hold;
      m_run_end[k] = joins ? m_run_end[k + 1] : k;
    }
    m_nearby_after_run.assign(keys.size(), kUnknown);
  }

  double end_of(double last_t, Point mean) { return m_gathered.ordered ? ordered(last_t, mean) : listed(last_t, mean); }

 private:
  static constexpr size_t kUnknown = static_cast<size_t>(-1);

  size_t key_after(size_t from, double t) const {
    const auto& keys = m_gathered.key_times;
    return first_after(keys.size(), from, t, [&](size_t i) { return keys[i]; });
  }
  size_t nearby_after(size_t from, double t) const {
    const auto& nearby = m_gathered.nearby;
    return first_after(nearby.size(), from, t, [&](size_t i) { return nearby[i].t; });
  }

  // The walk over the list as it is.
  double listed(double j, Point mean) const {
    for (const auto& e : m_events) {
      const double t = e.t();
      if (j < t && t <= j + m_hold && (is_key(e) || extends_near(e, mean, m_reach))) j = t;
    }
    return j;
  }

  // The same walk over events in time order: it jumps over runs of key presses and stops at the
  // first gap longer than `hold`. Moves carry nothing, so only the other events are looked at.
  // k and e are the first key press and the first nearby event after J.
  double ordered(double j, Point mean) {
    const auto& keys = m_gathered.key_times;
    const auto& nearby = m_gathered.nearby;
    if (!(j >= m_start)) m_start_key = m_start_nearby = 0;
    m_start = j;
    size_t k = m_start_key = key_after(m_start_key, j);
    size_t e = m_start_nearby = nearby_after(m_start_nearby, j);
    for (;;) {
      if (k < keys.size() && keys[k] <= j + m_hold) {
        const size_t last = m_run_end[k];
        j = keys[last];
        // The next key press is past the run's reach, so only a nearby event can carry J on.
        k = last + 1;
        if (m_nearby_after_run[last] == kUnknown) m_nearby_after_run[last] = nearby_after(e, j);
        e = m_nearby_after_run[last];
      }
      bool moved = false;
      for (; e < nearby.size() && nearby[e].t <= j + m_hold; ++e) {
        if (within(nearby[e].pos, mean, m_reach)) {
          j = nearby[e].t;
          moved = true;
          break;
        }
      }
      if (!moved) return j;
      k = key_after(k, j);
      e = nearby_after(e, j);
    }
  }

  const PlanEvents& m_gathered;
  std::span<const InputEvent> m_events;
  double m_hold;
  double m_reach;
  std::vector<size_t> m_run_end;           // per key press: the last key press of its run
  std::vector<size_t> m_nearby_after_run;  // per run's last key press: the first nearby event after it
  double m_start = -std::numeric_limits<double>::infinity();  // the last walk's J at its start
  size_t m_start_key = 0;
  size_t m_start_nearby = 0;
};

}  // namespace

PlanEvents gather_plan_events(std::span<const InputEvent> events) {
  PlanEvents g;
  g.event_count = events.size();
  double last_t = -std::numeric_limits<double>::infinity();
  for (const InputEvent& e : events) {
    const double t = e.t();
    if (!(t >= last_t)) g.ordered = false;
    last_t = t;
    std::visit(
        [&](const auto& ev) {
          using E = std::decay_t<decltype(ev)>;
          if constexpr (std::is_same_v<E, InputEvent::KeyType>) {
            g.key_times.push_back(t);
          } else if constexpr (!std::is_same_v<E, InputEvent::Move>) {
            g.nearby.push_back({t, ev.pos});
            if constexpr (std::is_same_v<E, InputEvent::ZoomMark>) g.marks.push_back(t);
            if constexpr (std::is_same_v<E, InputEvent::Click> || std::is_same_v<E, InputEvent::DragStart>)
              g.points.push_back({t, ev.pos});
          }
        },
        e.value);
  }
  if (!g.ordered) {
    std::stable_sort(g.marks.begin(), g.marks.end());
    std::stable_sort(g.points.begin(), g.points.end(),
                     [](const TimedPoint& a, const TimedPoint& b) { return a.t < b.t; });
    g.key_times.clear();
    g.nearby.clear();
  }
  g.key_times.shrink_to_fit();
  g.nearby.shrink_to_fit();
  return g;
}

std::vector<ZoomKeyframe> plan_auto_zooms(std::span<const InputEvent> events, double duration,
                                          const ZoomConfig& config) {
  return plan_auto_zooms(gather_plan_events(events), events, duration, config);
}

std::vector<ZoomKeyframe> plan_auto_zooms(const PlanEvents& gathered, std::span<const InputEvent> events,
                                          double duration, const ZoomConfig& config) {
  std::vector<ZoomKeyframe> plan;
  const auto& marks = gathered.marks;
  for (size_t i = 0; i < marks.size(); i += 2) {
    const double start = std::max(marks[i] - config.pre_roll, 0.0);
    const double end = i + 1 < marks.size() ? std::min(marks[i + 1], duration) : duration;
    if (end > start) plan.push_back(planned(start, end, config));
  }

  if (config.auto_zoom_on_click && !events.empty()) {
    // Each cluster is walked once the next point starts another: no list of them is kept.
    ExtensionWalk walk(gathered, events, config);
    std::vector<ZoomKeyframe> clicks;
    const auto close = [&](const Cluster& cluster) {
      const double end = std::min(walk.end_of(cluster.last_t, cluster.mean()) + config.hold, duration);
      const double start = std::max(cluster.first_t - config.pre_roll, 0.0);
      if (!(end > start)) return;
      if (!clicks.empty() && start < clicks.back().end + config.min_rezoom_interval)
        clicks.back().end = std::max(clicks.back().end, end);
      else
        clicks.push_back(planned(start, end, config));
    };
    std::optional<Cluster> open;
    for (const auto& p : gathered.points) {
      if (open && p.t - open->last_t <= config.merge_gap && within(p.pos, open->mean(), config.merge_radius)) {
        open->last_t = p.t;
        open->sum_x += p.pos.x;
        open->sum_y += p.pos.y;
        ++open->count;
        continue;
      }
      if (open) close(*open);
      open = Cluster{p.pos.x, p.pos.y, p.t, p.t, 1};
    }
    if (open) close(*open);
    plan.insert(plan.end(), clicks.begin(), clicks.end());
  }

  std::stable_sort(plan.begin(), plan.end(),
                   [](const ZoomKeyframe& a, const ZoomKeyframe& b) { return a.start < b.start; });
  return plan;
}

Insertion insert_zoom_segment(std::vector<ZoomKeyframe>& zooms, ZoomKeyframe s) {
  const auto at =
      std::partition_point(zooms.begin(), zooms.end(), [&](const ZoomKeyframe& z) { return z.start <= s.start; });
  const size_t i = static_cast<size_t>(at - zooms.begin());
  const double prev_end = i > 0 ? zooms[i - 1].end : 0.0;
  const double next_start = i < zooms.size() ? zooms[i].start : std::numeric_limits<double>::infinity();
  const double gap = next_start - prev_end;
  if (!(gap >= kMinSegment)) return {false, i};
  const double length = std::min(gap, std::max(s.end - s.start, kMinSegment));
  // When the length fills the gap, next_start - length may round below prev_end: prev_end wins.
  s.start = std::max(std::min(s.start, next_start - length), prev_end);
  s.end = s.start + length;
  zooms.insert(zooms.begin() + static_cast<std::ptrdiff_t>(i), s);
  return {true, i};
}

bool move_zoom_segment(std::vector<ZoomKeyframe>& zooms, size_t index, double start, double end, double limit) {
  if (!(limit >= kMinSegment)) return false;
  if (index >= zooms.size()) return false;
  const double prev_end = index > 0 ? zooms[index - 1].end : 0.0;
  const double room_end = index + 1 < zooms.size() ? zooms[index + 1].start : limit;
  const double new_start = std::clamp(start, prev_end, std::max(room_end - kMinSegment, prev_end));
  const double new_end = std::clamp(end, new_start + kMinSegment, std::max(room_end, new_start + kMinSegment));
  zooms[index].start = new_start;
  zooms[index].end = new_end;
  return true;
}

std::optional<mirel_project::ZoomStyle> parse_zoom_style(std::string_view text) {
  const std::u32string points = mirel_platform::decode_utf8_lossy(text);
  const auto white = [](char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
  };
  size_t begin = 0;
  size_t end = points.size();
  while (begin < end && white(points[begin])) ++begin;
  while (end > begin && white(points[end - 1])) --end;
  std::string word;
  for (size_t i = begin; i < end; ++i) {
    const char32_t c = points[i];
    if (c >= 0x80) return std::nullopt;
    word.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
  }
  if (word == "smooth") return mirel_project::ZoomStyle::Smooth;
  if (word == "snappy") return mirel_project::ZoomStyle::Snappy;
  if (word == "slow") return mirel_project::ZoomStyle::Slow;
  return std::nullopt;
}

CameraPath plan_project_camera_path(const mirel_project::Project& project) {
  return plan_camera_path(project.events, project.zooms, project.source.duration, std::max(project.source.fps, 1.0),
                          project.zoom_config);
}

bool ProjectPointerTrail::planned_from(const mirel_project::Project& p) const {
  return events == p.events.data() && event_count == p.events.size() && duration == p.source.duration &&
         fps == std::max(p.source.fps, 1.0) && hl_cursor == p.zoom_config.hl_cursor;
}

ProjectPointerTrail plan_project_pointer_trail(const mirel_project::Project& p) {
  const double fps = std::max(p.source.fps, 1.0);
  return {p.events.data(),         p.events.size(),
          p.source.duration,       fps,
          p.zoom_config.hl_cursor, plan_pointer_trail(p.events, p.source.duration, fps, p.zoom_config.hl_cursor)};
}

bool ProjectPlanEvents::gathered_from(const mirel_project::Project& p) const {
  return events == p.events.data() && gathered.event_count == p.events.size();
}

ProjectPlanEvents gather_project_plan_events(const mirel_project::Project& p) {
  return {p.events.data(), gather_plan_events(p.events)};
}

CameraPath plan_project_camera_path(const mirel_project::Project& project, const ProjectPointerTrail& trail,
                                    CameraPath reuse) {
  return plan_camera_path(trail.trail, project.zooms, project.zoom_config, std::move(reuse));
}

}  // namespace mirel_zoom::edit
