// Builders that append flat-coloured triangles, in output pixels, to the overlay vertex list.
#pragma once

#include <span>
#include <vector>

#include "mirel_render/scene.h"

namespace mirel_render {

struct ShapeVertex {
  float pos[2];
  float color[4];
};
static_assert(sizeof(ShapeVertex) == 24);

using Vec2f = mirel_platform::Point<float>;

using VertexList = std::vector<ShapeVertex>;

// The triangles (a, b, c) and (a, c, d).
void push_quad(VertexList& out, Vec2f a, Vec2f b, Vec2f c, Vec2f d, const Rgba& color);
// A rectangle that is not an ellipse: 6 vertices filled, 24 outlined (corners covered twice).
void push_rect(VertexList& out, const SceneShape& shape);
// A fan over an arc: 10 slices below a full turn, 20 for a full disc.
void push_round_cap(VertexList& out, Vec2f center, float radius, float start, float sweep, const Rgba& color);
// The 7-point pointer outline as five triangles at position + (point + shift) x size.
void push_pointer_fill(VertexList& out, std::span<const Vec2> outline, Vec2 position, double size, Vec2 shift,
                       const Rgba& color);

}  // namespace mirel_render
