#include "frame_regions.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace mirel_render {
namespace {

// The width of the frame's anti-aliased band on either side of its edge, in pixels.
constexpr double kEdge = 4.0;
// The REGION that draws the outside.
constexpr uint32_t kOut = 2;

}  // namespace

std::vector<Region> frame_regions(const Uniforms& u, uint32_t width, uint32_t height) {
  const auto w = static_cast<int32_t>(width);
  const auto h = static_cast<int32_t>(height);
  const auto edge = [](double v, bool up) {
    if (!std::isfinite(v)) return up ? INT32_MAX / 2 : INT32_MIN / 2;
    return static_cast<int32_t>(std::clamp(up ? std::ceil(v) : std::floor(v), -1e8, 1e8));
  };
  const double x0 = u.dst_min[0];
  const double y0 = u.dst_min[1];
  const double x1 = x0 + u.dst_size[0];
  const double y1 = y0 + u.dst_size[1];
  const double inset = std::max<double>(u.corner_px, 0.0) + kEdge;
  // Outside: past the frame's rectangle by the edge width.
  const PixelRect out{edge(x0 - kEdge, false), edge(y0 - kEdge, false), edge(x1 + kEdge, true), edge(y1 + kEdge, true)};
  // Inside: within it by the edge width across, and by the corner radius too along each side.
  const PixelRect across{edge(x0 + kEdge, true), edge(y0 + inset, true), edge(x1 - kEdge, false),
                         edge(y1 - inset, false)};
  const PixelRect down{edge(x0 + inset, true), edge(y0 + kEdge, true), edge(x1 - inset, false),
                       edge(y1 - kEdge, false)};
  const auto clip = [&](PixelRect r) {
    return PixelRect{std::clamp(r.x0, 0, w), std::clamp(r.y0, 0, h), std::clamp(r.x1, 0, w), std::clamp(r.y1, 0, h)};
  };
  std::vector<Region> regions;
  const auto add = [&](PixelRect r, uint32_t region) {
    r = clip(r);
    if (r.x0 < r.x1 && r.y0 < r.y1) regions.push_back({r, region});
  };
  const PixelRect o = clip(out);
  if (o.x0 >= o.x1 || o.y0 >= o.y1) {
    add({0, 0, w, h}, kOut);
    return regions;
  }
  add({0, 0, w, o.y0}, kOut);
  add({0, o.y1, w, h}, kOut);
  add({0, o.y0, o.x0, o.y1}, kOut);
  add({o.x1, o.y0, w, o.y1}, kOut);
  const PixelRect inside[] = {clip(across), clip(down)};
  add(inside[0], 1);
  for (const PixelRect& r : subtract_rects(inside[1], {&inside[0], 1}, 4)) add(r, 1);
  // At most eight pieces: the band never overlaps the inside.
  for (const PixelRect& r : subtract_rects(o, inside, kMostParts)) add(r, 0);
  return regions;
}

std::vector<PixelRect> mask_interiors(std::span<const SceneMask> masks) {
  constexpr double kRim = 2.0;
  std::vector<PixelRect> interiors;
  for (const SceneMask& m : masks) {
    const double x0 = std::ceil(m.rect.x + kRim);
    const double y0 = std::ceil(m.rect.y + kRim);
    const double x1 = std::floor(m.rect.x + m.rect.w - kRim);
    const double y1 = std::floor(m.rect.y + m.rect.h - kRim);
    if (!(x0 < x1 && y0 < y1) || std::max({std::abs(x0), std::abs(y0), std::abs(x1), std::abs(y1)}) > 1e8) continue;
    interiors.push_back(
        {static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(x1), static_cast<int32_t>(y1)});
  }
  return interiors;
}

}  // namespace mirel_render
