#include "tarno_lib/edits/timeline_edits.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace tarno_lib::edits {

using mirel_platform::fail_text;
using mirel_platform::Status;
using mirel_project::InputEvent;
using mirel_project::Project;
using mirel_project::SpeedRegion;
using mirel_project::Trim;

namespace {

constexpr double kWholeTake = 0.000001;
constexpr double kIdleGap = 2.5;
constexpr double kPlanMargin = 0.1;
constexpr double kCoverSlack = 0.05;

// The IEEE total order: -0 before +0, NaNs at the ends by sign.
int64_t total_key(double v) {
  const auto bits = std::bit_cast<int64_t>(v);
  return bits < 0 ? bits ^ INT64_MAX : bits;
}

template <class Range>
void stable_sort_by_start(std::vector<Range>& ranges) {
  std::stable_sort(ranges.begin(), ranges.end(),
                   [](const Range& a, const Range& b) { return total_key(a.start) < total_key(b.start); });
}

double clamp_factor(double factor, double lo) { return std::min(std::max(factor, lo), 16.0); }

SpeedRegion speed_region(double a, double b, double factor, double duration) {
  const Trim r = clamped_range(a, b, duration, kMinSpeedRegion);
  return {r.start, r.end, clamp_factor(factor, 1.25)};
}

// The window plans may cut in: the trim (or the whole take) less 0.1 s at each end.
std::pair<double, double> plan_bounds(const Project& p) {
  const double lower = (p.trim ? p.trim->start : 0.0) + kPlanMargin;
  const double upper = (p.trim ? p.trim->end : p.source.duration) - kPlanMargin;
  return {lower, upper};
}

bool covered(const std::vector<Trim>& cuts, double start, double end) {
  return std::any_of(cuts.begin(), cuts.end(),
                     [&](const Trim& c) { return start >= c.start - kCoverSlack && end <= c.end + kCoverSlack; });
}

}  // namespace

void sort_by_start(std::vector<Trim>& cuts) { stable_sort_by_start(cuts); }
void sort_by_start(std::vector<SpeedRegion>& regions) { stable_sort_by_start(regions); }

Trim clamped_range(double a, double b, double duration, double m) {
  const double lo = std::min(a, b);
  const double hi = std::max(a, b);
  const double start = std::min(std::max(lo, 0.0), std::max(duration - m, 0.0));
  const double end = std::min(std::max(hi, start + m), std::max(duration, start + m));
  return {start, end};
}

void add_cut(Project& p, double start, double end) {
  p.cuts.push_back(clamped_range(start, end, p.source.duration, kMinCut));
  sort_by_start(p.cuts);
}

Status update_cut(Project& p, size_t index, double start, double end) {
  if (index >= p.cuts.size()) return fail_text("no such cut");
  p.cuts[index] = clamped_range(start, end, p.source.duration, kMinCut);
  sort_by_start(p.cuts);
  return {};
}

Status delete_cut(Project& p, size_t index) {
  if (index >= p.cuts.size()) return fail_text("no such cut");
  p.cuts.erase(p.cuts.begin() + static_cast<std::ptrdiff_t>(index));
  return {};
}

Status set_trim(Project& p, double start, double end) {
  const double d = p.source.duration;
  const double s = std::min(std::max(start, 0.0), d);
  const double e = std::min(std::max(end, 0.0), d);
  if (!(e - s >= kMinTrim)) return fail_text("trim range too short");
  if (s <= kWholeTake && e >= d - kWholeTake)
    p.trim.reset();
  else
    p.trim = Trim{s, e};
  return {};
}

void add_speed(Project& p, double start, double end, double factor) {
  p.speed_regions.push_back(speed_region(start, end, factor, p.source.duration));
  sort_by_start(p.speed_regions);
}

Status update_speed(Project& p, size_t index, double start, double end, double factor) {
  if (index >= p.speed_regions.size()) return fail_text("no such speed region");
  p.speed_regions[index] = speed_region(start, end, factor, p.source.duration);
  sort_by_start(p.speed_regions);
  return {};
}

Status delete_speed(Project& p, size_t index) {
  if (index >= p.speed_regions.size()) return fail_text("no such speed region");
  p.speed_regions.erase(p.speed_regions.begin() + static_cast<std::ptrdiff_t>(index));
  return {};
}

void clear_speed(Project& p) { p.speed_regions.clear(); }

std::vector<SpeedRegion> idle_speed_regions(std::span<const InputEvent> events, double duration, double factor) {
  const double f = clamp_factor(factor, 1.5);
  std::vector<double> times;
  for (const auto& e : events)
    if (!std::holds_alternative<InputEvent::Move>(e.value)) times.push_back(e.t());
  std::sort(times.begin(), times.end(), [](double a, double b) { return total_key(a) < total_key(b); });
  times.push_back(duration);

  std::vector<SpeedRegion> regions;
  double prev = 0.0;
  for (const double t : times) {
    if (t - prev >= kIdleGap) {
      const double s = std::max(prev + 0.6, 0.0);
      const double e = std::min(t - 0.4, duration);
      if (e - s > 0.5) regions.push_back({s, e, f});
    }
    prev = std::max(prev, t);
  }
  return regions;
}

void auto_speed(Project& p, double factor) {
  p.speed_regions = idle_speed_regions(p.events, p.source.duration, factor);
}

TrimmedTimeline clip_segments_to_trim(const Project& p) {
  const double w0 = p.trim ? p.trim->start : 0.0;
  const double w1 = p.trim ? p.trim->end : p.source.duration;
  TrimmedTimeline out;
  for (const auto& r : p.speed_regions) {
    const double s = std::max(r.start, w0);
    const double e = std::min(r.end, w1);
    if (s < e) out.speed_regions.push_back({s - w0, e - w0, r.factor});
  }
  for (const auto& c : p.cuts) {
    const double s = std::max(c.start, w0);
    const double e = std::min(c.end, w1);
    if (s < e) out.cuts.push_back({s - w0, e - w0});
  }
  out.offset = w0;
  out.length = std::max(w1 - w0, kWholeTake);
  return out;
}

size_t add_silence_cuts(Project& p, std::span<const std::pair<double, double>> silent, double track_offset) {
  const auto [lower, upper] = plan_bounds(p);
  size_t added = 0;
  for (const auto& [a, b] : silent) {
    const double start = std::max(a + track_offset, lower);
    const double end = std::min(b + track_offset, upper);
    if (!(end - start >= kMinCut) || covered(p.cuts, start, end)) continue;
    p.cuts.push_back({start, end});
    ++added;
  }
  sort_by_start(p.cuts);
  return added;
}

size_t add_proposed_cuts(Project& p, std::span<const Trim> proposals) {
  const auto [lower, upper] = plan_bounds(p);
  const auto clamp = [&](double v) { return std::min(std::max(v, lower), upper); };
  size_t added = 0;
  for (const auto& proposal : proposals) {
    const double a = clamp(proposal.start);
    const double b = clamp(proposal.end);
    const double start = std::min(a, b);
    const double end = std::max(a, b);
    if (!(end - start >= 0.3) || covered(p.cuts, start, end)) continue;
    p.cuts.push_back({start, end});
    ++added;
  }
  sort_by_start(p.cuts);
  return added;
}

}  // namespace tarno_lib::edits
