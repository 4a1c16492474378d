#include "mirel_render/overlay_geometry.h"

#include <algorithm>
#include <cmath>

namespace mirel_render {
namespace {

constexpr double kPi = 3.14159265358979323846;

Vec2 sub(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
Vec2 add(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
Vec2 scale(Vec2 a, double k) { return {a.x * k, a.y * k}; }
double dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
double length(Vec2 a) { return std::sqrt(dot(a, a)); }
Vec2f to_f(Vec2 a) { return {static_cast<float>(a.x), static_cast<float>(a.y)}; }

void push_triangle(VertexList& out, Vec2 a, Vec2 b, Vec2 c, const Rgba& color) {
  for (Vec2 p : {a, b, c})
    out.push_back({{static_cast<float>(p.x), static_cast<float>(p.y)}, {color.r, color.g, color.b, color.a}});
}

}  // namespace

std::vector<Vec2> offset_polygon(std::span<const Vec2> polygon, double distance) {
  const size_t n = polygon.size();
  std::vector<Vec2> out;
  out.reserve(n);
  if (n == 0) return out;
  double area = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const Vec2& a = polygon[i];
    const Vec2& b = polygon[(i + 1) % n];
    area += a.x * b.y - b.x * a.y;
  }
  const double c = area >= 0.0 ? 1.0 : -1.0;
  for (size_t i = 0; i < n; ++i) {
    const Vec2 p = polygon[i];
    const Vec2 e1 = sub(p, polygon[(i + n - 1) % n]);
    const Vec2 e2 = sub(polygon[(i + 1) % n], p);
    const double l1 = std::max(length(e1), 1e-12);
    const double l2 = std::max(length(e2), 1e-12);
    const Vec2 na{c * e1.y / l1, c * -e1.x / l1};
    const Vec2 nb{c * e2.y / l2, c * -e2.x / l2};
    Vec2 m = add(na, nb);
    const double lm = length(m);
    m = (lm > 0.0 && std::isfinite(lm)) ? scale(m, 1.0 / lm) : Vec2{0.0, 0.0};
    out.push_back(add(p, scale(m, distance / std::max(dot(na, m), 0.35))));
  }
  return out;
}

void push_ellipse(VertexList& out, const SceneShape& shape) {
  const float step = 0.1308997F;
  const Vec2 c{shape.rect.x + shape.rect.w / 2, shape.rect.y + shape.rect.h / 2};
  const Vec2 r{shape.rect.w / 2, shape.rect.h / 2};
  auto point = [&](Vec2 q, double u) { return Vec2{c.x + q.x * std::cos(u), c.y + q.y * std::sin(u)}; };
  const double t = std::max(shape.thickness, 1.0);
  const Vec2 ri{std::max(r.x - t, 0.0), std::max(r.y - t, 0.0)};
  for (int k = 0; k < 48; ++k) {
    const double u0 = static_cast<double>(static_cast<float>(k) * step);
    const double u1 = static_cast<double>(static_cast<float>(k + 1) * step);
    if (shape.filled) {
      push_triangle(out, c, point(r, u0), point(r, u1), shape.color);
    } else {
      const Vec2 o0 = point(r, u0), o1 = point(r, u1), i0 = point(ri, u0), i1 = point(ri, u1);
      push_triangle(out, o0, o1, i1, shape.color);
      push_triangle(out, o0, i1, i0, shape.color);
    }
  }
}

void push_stroke(VertexList& out, const SceneStroke& stroke) {
  if (stroke.points.empty()) return;
  const double h = 0.5 * std::max(stroke.thickness, 1.0);
  std::vector<Vec2> p{stroke.points.front()};
  for (size_t i = 1; i < stroke.points.size(); ++i)
    if (length(sub(stroke.points[i], p.back())) >= 1.0) p.push_back(stroke.points[i]);
  if (p.size() == 1) {
    push_round_cap(out, to_f(p[0]), static_cast<float>(h), 0.0F, 6.2831855F, stroke.color);
    return;
  }
  std::vector<Vec2> seg;
  for (size_t i = 0; i + 1 < p.size(); ++i) {
    const Vec2 d = sub(p[i + 1], p[i]);
    seg.push_back(scale(Vec2{-d.y, d.x}, 1.0 / std::max(length(d), 0.001)));
  }
  std::vector<Vec2> normal(p.size());
  normal.front() = seg.front();
  normal.back() = seg.back();
  for (size_t i = 1; i + 1 < p.size(); ++i) {
    const Vec2 s = add(seg[i - 1], seg[i]);
    const double l = length(s);
    if (l >= 0.001) {
      const double m = dot(s, seg[i]) / l;
      normal[i] = scale(s, 1.0 / (l * std::max(m, 0.5)));
    } else {
      normal[i] = seg[i];
    }
  }
  for (size_t i = 0; i + 1 < p.size(); ++i) {
    const Vec2 l0 = add(p[i], scale(normal[i], h)), r0 = sub(p[i], scale(normal[i], h));
    const Vec2 l1 = add(p[i + 1], scale(normal[i + 1], h)), r1 = sub(p[i + 1], scale(normal[i + 1], h));
    push_triangle(out, l0, l1, r1, stroke.color);
    push_triangle(out, l0, r1, r0, stroke.color);
  }
  const float pi = static_cast<float>(kPi);
  push_round_cap(out, to_f(p.front()), static_cast<float>(h),
                 static_cast<float>(std::atan2(seg.front().y, seg.front().x)), pi, stroke.color);
  push_round_cap(out, to_f(p.back()), static_cast<float>(h),
                 static_cast<float>(kPi + std::atan2(seg.back().y, seg.back().x)), pi, stroke.color);
}

void push_arrow(VertexList& out, const SceneArrow& arrow) {
  const double w = std::max(arrow.thickness, 1.0);
  const double hw = w / 2;
  const Vec2 d = sub(arrow.to, arrow.from);
  const double len = std::max(length(d), 0.001);
  const Vec2 u = scale(d, 1.0 / len);
  const Vec2 n{-u.y, u.x};
  const double k = std::min(len / 2, std::max(4 * w, 10.0));
  const Vec2 s = arrow.head_start ? add(arrow.from, scale(u, k)) : arrow.from;
  const Vec2 e = arrow.head_end ? sub(arrow.to, scale(u, k)) : arrow.to;
  push_quad(out, to_f(add(s, scale(n, hw))), to_f(add(e, scale(n, hw))), to_f(sub(e, scale(n, hw))),
            to_f(sub(s, scale(n, hw))), arrow.color);
  const Vec2 wing = scale(n, 0.55 * k);
  if (arrow.head_end) {
    const Vec2 be = sub(arrow.to, scale(u, k));
    push_triangle(out, add(be, wing), arrow.to, sub(be, wing), arrow.color);
  }
  if (arrow.head_start) {
    const Vec2 bs = add(arrow.from, scale(u, k));
    push_triangle(out, add(bs, wing), arrow.from, sub(bs, wing), arrow.color);
  }
}

void push_pointer(VertexList& out, const Scene& scene) {
  const double p = std::clamp(scene.cursor_click, 0.0, 1.0);
  const double o = std::clamp(scene.cursor_opacity, 0.0, 1.0);
  const double s = scene.cursor_height * (1 - 0.14 * p) * (0.8 + 0.2 * o);
  const auto shadow = offset_polygon(kPointerOutline, 0.09);
  const auto rim = offset_polygon(kPointerOutline, 0.06);
  const float of = static_cast<float>(o);
  push_pointer_fill(out, shadow, scene.cursor_pos, s, {0.03, 0.06}, {0, 0, 0, 0.22F * of});
  push_pointer_fill(out, rim, scene.cursor_pos, s, {}, {0.04F, 0.04F, 0.05F, 0.95F * of});
  push_pointer_fill(out, kPointerOutline, scene.cursor_pos, s, {}, {1, 1, 1, of});
}

VertexList build_overlay_vertices(const Scene& scene, const std::optional<SceneShape>& caption_box) {
  VertexList out;
  for (const auto* list : {&scene.shapes, &scene.click_rings, &scene.key_badges})
    for (const auto& shape : *list) shape.ellipse ? push_ellipse(out, shape) : push_rect(out, shape);
  for (const auto& stroke : scene.strokes) push_stroke(out, stroke);
  for (const auto& arrow : scene.arrows) push_arrow(out, arrow);
  if (caption_box) push_rect(out, *caption_box);
  if (scene.cursor_visible) push_pointer(out, scene);
  return out;
}

}  // namespace mirel_render
