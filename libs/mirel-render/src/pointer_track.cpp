#include "mirel_render/pointer_track.h"

#include <algorithm>
#include <cmath>

namespace mirel_render {

using mirel_project::InputEvent;

namespace {

struct PathPoint {
  double t = 0.0;
  Vec2 pos;
};

}  // namespace

std::optional<Vec2> pointer_at(std::span<const InputEvent> events, double x) {
  const auto split =
      std::lower_bound(events.begin(), events.end(), x, [](const InputEvent& e, double t) { return e.t() < t; });
  const size_t n = static_cast<size_t>(split - events.begin());
  std::optional<PathPoint> prev;
  for (size_t i = n; i-- > 0;)
    if (auto pos = events[i].pos()) {
      prev = PathPoint{events[i].t(), *pos};
      break;
    }
  std::optional<PathPoint> next;
  for (size_t i = n; i < events.size(); ++i)
    if (auto pos = events[i].pos()) {
      next = PathPoint{events[i].t(), *pos};
      break;
    }
  if (!next) return prev ? std::optional<Vec2>(prev->pos) : std::nullopt;
  // Between two events the pointer stays where the earlier one put it, as the screen showed it: a
  // path drawn towards the next would run ahead of the recorded picture.
  if (!prev || x >= next->t) return next->pos;
  return prev->pos;
}

std::optional<Vec2> smoothed_pointer(std::span<const InputEvent> events, double t, double smoothing) {
  if (smoothing <= 1e-4) return pointer_at(events, t);
  Vec2 sum;
  double weights = 0.0;
  for (int k = -4; k <= 4; ++k) {
    const double offset = k * smoothing / 2;
    auto p = pointer_at(events, t + offset);
    if (!p) continue;
    const double w = std::exp(-(offset * offset) / (2 * smoothing * smoothing));
    sum.x += p->x * w;
    sum.y += p->y * w;
    weights += w;
  }
  if (weights <= 0.0) return std::nullopt;
  return Vec2{sum.x / weights, sum.y / weights};
}

std::optional<Vec2> trailing_pointer(std::span<const InputEvent> events, double x, double smoothing) {
  if (!pointer_at(events, x)) return std::nullopt;
  Vec2 sum;
  double weights = 0.0;
  for (int j = 1; j <= 18; ++j) {
    const double lag = (j - 0.5) * 0.05;
    auto sample = smoothed_pointer(events, x - lag, smoothing);
    if (!sample) break;
    const double w = std::exp(-lag / 0.15);
    sum.x += sample->x * w;
    sum.y += sample->y * w;
    weights += w;
  }
  if (weights <= 0.0) return std::nullopt;
  return Vec2{sum.x / weights, sum.y / weights};
}

}  // namespace mirel_render
