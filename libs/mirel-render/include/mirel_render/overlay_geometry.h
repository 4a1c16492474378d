// The flat overlay geometry of one frame: shapes, rings, badges, strokes, arrows, caption box, pointer.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <vector>

#include "mirel_render/scene.h"
#include "mirel_render/shape_tessellation.h"

namespace mirel_render {

// The pointer outline in pointer units, tip at the origin, y downwards.
inline constexpr std::array<Vec2, 7> kPointerOutline{
    {{0, 0}, {0, 0.8}, {0.195, 0.625}, {0.335, 0.93}, {0.46, 0.875}, {0.32, 0.575}, {0.575, 0.565}}};

// Every point moved outward by distance, with mitred corners (at most 1/0.35 x distance).
std::vector<Vec2> offset_polygon(std::span<const Vec2> polygon, double distance);

void push_ellipse(VertexList& out, const SceneShape& shape);
void push_stroke(VertexList& out, const SceneStroke& stroke);
void push_arrow(VertexList& out, const SceneArrow& arrow);
void push_pointer(VertexList& out, const Scene& scene);

// In order: shapes, click rings, key badges, strokes, arrows, the caption box, the pointer.
VertexList build_overlay_vertices(const Scene& scene, const std::optional<SceneShape>& caption_box);

}  // namespace mirel_render
