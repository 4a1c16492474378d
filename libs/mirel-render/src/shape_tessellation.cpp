#include "mirel_render/shape_tessellation.h"

#include <algorithm>
#include <cmath>

namespace mirel_render {
namespace {

void push_vertex(VertexList& out, Vec2f p, const Rgba& c) { out.push_back({{p.x, p.y}, {c.r, c.g, c.b, c.a}}); }

}  // namespace

void push_quad(VertexList& out, Vec2f a, Vec2f b, Vec2f c, Vec2f d, const Rgba& color) {
  for (Vec2f p : {a, b, c, a, c, d}) push_vertex(out, p, color);
}

void push_rect(VertexList& out, const SceneShape& shape) {
  const float x0 = static_cast<float>(shape.rect.x);
  const float y0 = static_cast<float>(shape.rect.y);
  const float x1 = x0 + static_cast<float>(shape.rect.w);
  const float y1 = y0 + static_cast<float>(shape.rect.h);
  const Rgba& c = shape.color;
  if (shape.filled) {
    push_quad(out, {x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, c);
    return;
  }
  const float t = std::max(static_cast<float>(shape.thickness), 1.0F);
  push_quad(out, {x0, y0}, {x1, y0}, {x1, y0 + t}, {x0, y0 + t}, c);
  push_quad(out, {x0, y1 - t}, {x1, y1 - t}, {x1, y1}, {x0, y1}, c);
  push_quad(out, {x0, y0}, {x0 + t, y0}, {x0 + t, y1}, {x0, y1}, c);
  push_quad(out, {x1 - t, y0}, {x1, y0}, {x1, y1}, {x1 - t, y1}, c);
}

void push_round_cap(VertexList& out, Vec2f center, float radius, float start, float sweep, const Rgba& color) {
  const int n = sweep < 6.2831855F ? 10 : 20;
  const float step = sweep / static_cast<float>(n);
  for (int i = 0; i < n; ++i) {
    const float a0 = start + static_cast<float>(i) * step;
    const float a1 = a0 + step;
    push_vertex(out, center, color);
    push_vertex(out, {center.x + radius * std::cos(a0), center.y + radius * std::sin(a0)}, color);
    push_vertex(out, {center.x + radius * std::cos(a1), center.y + radius * std::sin(a1)}, color);
  }
}

void push_pointer_fill(VertexList& out, std::span<const Vec2> outline, Vec2 position, double size, Vec2 shift,
                       const Rgba& color) {
  static constexpr int kTriangles[5][3] = {{0, 1, 2}, {0, 2, 5}, {0, 5, 6}, {2, 3, 4}, {2, 4, 5}};
  if (outline.size() < 7) return;
  for (const auto& tri : kTriangles) {
    for (int index : tri) {
      const Vec2& p = outline[index];
      push_vertex(out,
                  {static_cast<float>(position.x + (p.x + shift.x) * size),
                   static_cast<float>(position.y + (p.y + shift.y) * size)},
                  color);
    }
  }
}

}  // namespace mirel_render
