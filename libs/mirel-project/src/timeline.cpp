#include "mirel_project/timeline.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mirel_project {
namespace {

constexpr double kBoundaryEpsilon = 1e-12;

struct Span {
  double start;
  double end;
  double factor;
};

// Finds the first region (in sorted order) among regions[0, limit) whose end lies after m: a
// segment tree over the region ends answers it in O(log n) instead of a scan per piece.
class FirstRegionIndex {
 public:
  explicit FirstRegionIndex(const std::vector<Span>& regions) : m_size(1) {
    while (m_size < regions.size()) m_size *= 2;
    m_max_end.assign(2 * m_size, -std::numeric_limits<double>::infinity());
    for (std::size_t i = 0; i < regions.size(); ++i) m_max_end[m_size + i] = regions[i].end;
    for (std::size_t i = m_size - 1; i >= 1; --i) m_max_end[i] = std::max(m_max_end[2 * i], m_max_end[2 * i + 1]);
  }

  // The lowest index below `limit` whose end is greater than m, or `limit` when none is.
  std::size_t find(std::size_t limit, double m) const { return find(1, 0, m_size, limit, m); }

 private:
  std::size_t find(std::size_t node, std::size_t lo, std::size_t hi, std::size_t limit, double m) const {
    if (lo >= limit || !(m_max_end[node] > m)) return limit;
    if (hi - lo == 1) return lo;
    const std::size_t mid = (lo + hi) / 2;
    const std::size_t left = find(2 * node, lo, mid, limit, m);
    if (left != limit) return left;
    return find(2 * node + 1, mid, hi, limit, m);
  }

  std::size_t m_size;
  std::vector<double> m_max_end;
};

}  // namespace

std::vector<KeptSegment> kept_segments(double duration, const std::vector<SpeedRegion>& regions,
                                       const std::vector<Trim>& cuts) {
  if (!(duration >= 0.0)) duration = 0.0;
  auto clamp = [duration](double v) { return std::clamp(v, 0.0, duration); };

  std::vector<Span> kept_regions;
  kept_regions.reserve(regions.size());
  for (const SpeedRegion& r : regions) {
    if (!(r.end > r.start) || !(r.factor > 0.0)) continue;
    const double s = clamp(r.start), e = clamp(r.end);
    if (e > s) kept_regions.push_back({s, e, r.factor});
  }
  std::stable_sort(kept_regions.begin(), kept_regions.end(),
                   [](const Span& a, const Span& b) { return a.start < b.start; });

  std::vector<Span> sorted_cuts;
  sorted_cuts.reserve(cuts.size());
  for (const Trim& c : cuts) {
    if (!(c.end > c.start)) continue;
    const double s = clamp(c.start), e = clamp(c.end);
    if (e > s) sorted_cuts.push_back({s, e, 0.0});
  }
  std::stable_sort(sorted_cuts.begin(), sorted_cuts.end(),
                   [](const Span& a, const Span& b) { return a.start < b.start; });
  std::vector<Span> merged;
  for (const Span& c : sorted_cuts) {
    if (!merged.empty() && merged.back().end >= c.start)
      merged.back().end = std::max(merged.back().end, c.end);
    else
      merged.push_back(c);
  }

  std::vector<double> bounds;
  bounds.reserve(2 + 2 * kept_regions.size() + 2 * merged.size());
  bounds.push_back(0.0);
  bounds.push_back(duration);
  for (const Span& r : kept_regions) {
    bounds.push_back(r.start);
    bounds.push_back(r.end);
  }
  for (const Span& c : merged) {
    bounds.push_back(c.start);
    bounds.push_back(c.end);
  }
  std::sort(bounds.begin(), bounds.end());
  std::vector<double> kept_bounds;
  kept_bounds.reserve(bounds.size());
  for (double b : bounds)
    if (kept_bounds.empty() || !(b - kept_bounds.back() < kBoundaryEpsilon)) kept_bounds.push_back(b);

  const FirstRegionIndex first_region(kept_regions);
  std::vector<KeptSegment> out;
  std::size_t cut_index = 0;     // first merged cut whose end is after the midpoint
  std::size_t region_limit = 0;  // regions [0, region_limit) start at or before the midpoint
  for (std::size_t i = 0; i + 1 < kept_bounds.size(); ++i) {
    const double a = kept_bounds[i], b = kept_bounds[i + 1];
    if (!(b - a > kBoundaryEpsilon)) continue;
    const double m = (a + b) * 0.5;
    while (cut_index < merged.size() && !(m < merged[cut_index].end)) ++cut_index;
    double speed = 1.0;
    if (cut_index < merged.size() && merged[cut_index].start <= m) {
      speed = std::numeric_limits<double>::infinity();
    } else {
      while (region_limit < kept_regions.size() && kept_regions[region_limit].start <= m) ++region_limit;
      const std::size_t r = first_region.find(region_limit, m);
      if (r < region_limit) speed = kept_regions[r].factor;
    }
    if (!out.empty() && out.back().speed == speed)
      out.back().end = b;
    else
      out.push_back({a, b, speed});
  }
  return out;
}

OutputTimeline::OutputTimeline(double duration, const std::vector<SpeedRegion>& regions, const std::vector<Trim>& cuts)
    : m_duration(duration >= 0.0 ? duration : 0.0), m_segments(kept_segments(duration, regions, cuts)) {
  m_prefix.reserve(m_segments.size() + 1);
  double sum = 0.0;
  m_prefix.push_back(sum);
  for (const KeptSegment& s : m_segments) {
    sum += (s.end - s.start) / s.speed;
    m_prefix.push_back(sum);
  }
}

double OutputTimeline::output_time(double t) const {
  t = std::clamp(t, 0.0, m_duration);
  // The first piece whose end lies after t; the pieces before it count whole.
  auto it = std::upper_bound(m_segments.begin(), m_segments.end(), t,
                             [](double value, const KeptSegment& s) { return value < s.end; });
  const auto i = static_cast<std::size_t>(it - m_segments.begin());
  if (it == m_segments.end()) return m_prefix[i];
  return m_prefix[i] + std::max(t - it->start, 0.0) / it->speed;
}

double output_time(double t, double duration, const std::vector<SpeedRegion>& regions, const std::vector<Trim>& cuts) {
  return OutputTimeline(duration, regions, cuts).output_time(t);
}

}  // namespace mirel_project
