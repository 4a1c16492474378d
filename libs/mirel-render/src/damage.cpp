#include "damage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace mirel_render {
namespace {

constexpr uint32_t kBandRows = 16;
constexpr uint32_t kChunkPixels = 16;
// Output pixels added around every rectangle: anti-aliased edges and float rounding.
constexpr int32_t kMargin = 2;
// Rectangles this close are drawn as one.
constexpr int32_t kJoinGap = 16;

// The pixel edges around a coordinate, with the margin; a NaN or huge one reaches past any output
// (merge_rects clips it).
int32_t low_edge(double v) {
  return std::isfinite(v) ? static_cast<int32_t>(std::clamp(std::floor(v), -1e8, 1e8)) - kMargin : INT32_MIN / 2;
}
int32_t high_edge(double v) {
  return std::isfinite(v) ? static_cast<int32_t>(std::clamp(std::ceil(v), -1e8, 1e8)) + kMargin : INT32_MAX / 2;
}

bool overlaps(const PixelRect& a, const PixelRect& b, int32_t gap) {
  return a.x0 < b.x1 + gap && b.x0 < a.x1 + gap && a.y0 < b.y1 + gap && b.y0 < a.y1 + gap;
}

PixelRect join(const PixelRect& a, const PixelRect& b) {
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

template <class Vertex>
std::vector<PixelRect> triangle_rects(std::span<const Vertex> before, std::span<const Vertex> after) {
  std::vector<PixelRect> rects;
  const auto bounds = [&](std::span<const Vertex> list, size_t first) {
    float x0 = list[first].pos[0];
    float x1 = x0;
    float y0 = list[first].pos[1];
    float y1 = y0;
    for (size_t k = first; k < first + 3; ++k) {
      x0 = std::min(x0, list[k].pos[0]);
      x1 = std::max(x1, list[k].pos[0]);
      y0 = std::min(y0, list[k].pos[1]);
      y1 = std::max(y1, list[k].pos[1]);
    }
    rects.push_back({low_edge(x0), low_edge(y0), high_edge(x1), high_edge(y1)});
  };
  const size_t common = std::min(before.size(), after.size()) / 3 * 3;
  for (size_t t = 0; t + 3 <= std::max(before.size(), after.size()); t += 3) {
    const bool in_before = t + 3 <= before.size();
    const bool in_after = t + 3 <= after.size();
    if (t < common && std::memcmp(&before[t], &after[t], 3 * sizeof(Vertex)) == 0) continue;
    if (in_before) bounds(before, t);
    if (in_after) bounds(after, t);
  }
  return rects;
}

}  // namespace

std::vector<PixelRect> changed_source_rects(std::span<const uint8_t> before, std::span<const uint8_t> after,
                                            uint32_t width, uint32_t height) {
  std::vector<PixelRect> rects;
  const size_t row_bytes = static_cast<size_t>(width) * 4;
  const size_t chunk_bytes = kChunkPixels * 4;
  for (uint32_t band = 0; band < height; band += kBandRows) {
    PixelRect r{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (uint32_t y = band; y < std::min(height, band + kBandRows); ++y) {
      const uint8_t* a = before.data() + row_bytes * y;
      const uint8_t* b = after.data() + row_bytes * y;
      if (std::memcmp(a, b, row_bytes) == 0) continue;
      size_t first = 0;
      while (std::memcmp(a + first, b + first, std::min(chunk_bytes, row_bytes - first)) == 0) first += chunk_bytes;
      size_t last = (row_bytes - 1) / chunk_bytes * chunk_bytes;
      while (std::memcmp(a + last, b + last, std::min(chunk_bytes, row_bytes - last)) == 0) last -= chunk_bytes;
      r.x0 = std::min<int32_t>(r.x0, static_cast<int32_t>(first / 4));
      r.x1 = std::max<int32_t>(r.x1, static_cast<int32_t>(std::min(last + chunk_bytes, row_bytes) / 4));
      r.y0 = std::min<int32_t>(r.y0, static_cast<int32_t>(y));
      r.y1 = static_cast<int32_t>(y) + 1;
    }
    if (r.x0 < r.x1) rects.push_back(r);
  }
  return rects;
}

PixelRect output_rect_of_source(const PixelRect& source, const Uniforms& u, uint32_t width, uint32_t height) {
  // A sample at texel coordinate t reads texels floor(t - 0.5) and the one after: texels x0 .. x1 - 1
  // are read by samples with t in (x0 - 0.5, x1 + 0.5); one texel more each side for safety.
  const auto axis = [](double t0, double t1, double texels, double src_min, double src_size, double dst_min,
                       double dst_size, int32_t& out0, int32_t& out1) {
    const auto at = [&](double t) { return dst_min + ((t / texels) - src_min) / src_size * dst_size; };
    double a = at(t0 - 1.5);
    double b = at(t1 + 1.5);
    if (!std::isfinite(a) || !std::isfinite(b)) a = b = NAN;
    if (a > b) std::swap(a, b);
    out0 = low_edge(a);
    out1 = high_edge(b);
  };
  PixelRect r;
  axis(source.x0, source.x1, width, u.src_min[0], u.src_size[0], u.dst_min[0], u.dst_size[0], r.x0, r.x1);
  axis(source.y0, source.y1, height, u.src_min[1], u.src_size[1], u.dst_min[1], u.dst_size[1], r.y0, r.y1);
  return r;
}

std::vector<PixelRect> changed_triangle_rects(std::span<const ShapeVertex> before, std::span<const ShapeVertex> after) {
  return triangle_rects(before, after);
}

std::vector<PixelRect> changed_triangle_rects(std::span<const TextVertex> before, std::span<const TextVertex> after) {
  return triangle_rects(before, after);
}

std::vector<PixelRect> subtract_rects(const PixelRect& r, std::span<const PixelRect> holes, size_t most) {
  std::vector<PixelRect> pieces{r};
  for (const PixelRect& hole : holes) {
    if (hole.x0 >= hole.x1 || hole.y0 >= hole.y1) continue;
    std::vector<PixelRect> next;
    for (const PixelRect& p : pieces) {
      if (!overlaps(p, hole, 0)) {
        next.push_back(p);
        continue;
      }
      // The bands above and below the hole, then the parts left and right of it between them.
      const int32_t y0 = std::max(p.y0, hole.y0);
      const int32_t y1 = std::min(p.y1, hole.y1);
      const PixelRect around[] = {{p.x0, p.y0, p.x1, y0},
                                  {p.x0, y1, p.x1, p.y1},
                                  {p.x0, y0, std::max(p.x0, hole.x0), y1},
                                  {std::min(p.x1, hole.x1), y0, p.x1, y1}};
      for (const PixelRect& a : around)
        if (a.x0 < a.x1 && a.y0 < a.y1) next.push_back(a);
    }
    if (next.size() > most) break;
    pieces = std::move(next);
  }
  return pieces;
}

std::vector<PixelRect> merge_rects(std::vector<PixelRect> rects, uint32_t width, uint32_t height, size_t most) {
  const auto w = static_cast<int32_t>(width);
  const auto h = static_cast<int32_t>(height);
  std::vector<PixelRect> kept;
  for (PixelRect r : rects) {
    r = {std::clamp(r.x0, 0, w), std::clamp(r.y0, 0, h), std::clamp(r.x1, 0, w), std::clamp(r.y1, 0, h)};
    if (r.x0 < r.x1 && r.y0 < r.y1) kept.push_back(r);
  }
  for (bool joined = true; joined;) {
    joined = false;
    for (size_t i = 0; i < kept.size() && !joined; ++i) {
      for (size_t j = i + 1; j < kept.size(); ++j) {
        if (!overlaps(kept[i], kept[j], kJoinGap)) continue;
        kept[i] = join(kept[i], kept[j]);
        kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(j));
        joined = true;
        break;
      }
    }
  }
  if (kept.size() > most) {
    PixelRect all = kept.front();
    for (const auto& r : kept) all = join(all, r);
    kept = {all};
  }
  return kept;
}

}  // namespace mirel_render
