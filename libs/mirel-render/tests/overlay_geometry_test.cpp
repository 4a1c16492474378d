#include <gtest/gtest.h>

#include <cmath>

#include "mirel_render/overlay_geometry.h"
#include "mirel_render/shape_tessellation.h"

namespace mirel_render {
namespace {

const Rgba kRed{1, 0, 0, 1};

std::vector<std::pair<float, float>> positions(const VertexList& v) {
  std::vector<std::pair<float, float>> out;
  for (const auto& p : v) out.emplace_back(p.pos[0], p.pos[1]);
  return out;
}

TEST(ShapeTessellation, FilledRectCorners) {
  VertexList v;
  push_rect(v, {kRed, {10, 20, 30, 40}, 0, true, false});
  EXPECT_EQ(positions(v),
            (std::vector<std::pair<float, float>>{{10, 20}, {40, 20}, {40, 60}, {10, 20}, {40, 60}, {10, 60}}));
  EXPECT_EQ(v[0].color[0], 1.0F);
}

TEST(ShapeTessellation, OutlineBandsAreAtLeastOnePixel) {
  VertexList v;
  push_rect(v, {kRed, {0, 0, 10, 10}, 0.2, false, false});
  ASSERT_EQ(v.size(), 24u);
  EXPECT_EQ(v[2].pos[1], 1.0F);   // top band bottom edge
  EXPECT_EQ(v[13].pos[0], 1.0F);  // left band right edge
}

TEST(ShapeTessellation, VertexCounts) {
  auto count = [](auto fill) {
    VertexList v;
    fill(v);
    return v.size();
  };
  const std::pair<const char*, size_t> cases[] = {
      {"half cap", count([](VertexList& v) {
         push_round_cap(v, {0, 0}, 5, 0, 3.14159F, kRed);
       })},
      {"full disc", count([](VertexList& v) {
         push_round_cap(v, {0, 0}, 5, 0, 6.2831855F, kRed);
       })},
      {"filled ellipse", count([](VertexList& v) {
         push_ellipse(v, {kRed, {0, 0, 20, 10}, 0, true, true});
       })},
      {"outlined ellipse", count([](VertexList& v) {
         push_ellipse(v, {kRed, {0, 0, 20, 10}, 2, false, true});
       })},
      {"straight stroke", count([](VertexList& v) {
         push_stroke(v, {{{0, 0}, {50, 0}}, 4, kRed});
       })},
      {"dot stroke", count([](VertexList& v) {
         push_stroke(v, {{{5, 5}, {5.5, 5.2}, {5.9, 5}}, 4, kRed});
       })},
      {"line", count([](VertexList& v) {
         push_arrow(v, {kRed, {0, 0}, {100, 0}, 2, false, false});
       })},
      {"arrow", count([](VertexList& v) {
         push_arrow(v, {kRed, {0, 0}, {100, 0}, 2, false, true});
       })},
      {"pointer fill", count([](VertexList& v) {
         push_pointer_fill(v, kPointerOutline, {0, 0}, 10, {}, kRed);
       })},
  };
  const size_t expected[] = {30, 60, 144, 288, 66, 60, 6, 9, 15};
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].second, expected[i]) << cases[i].first;
}

TEST(ShapeTessellation, PointerOfSizeZeroCollapsesOntoItsPosition) {
  VertexList v;
  push_pointer_fill(v, kPointerOutline, {7, 9}, 0, {0.03, 0.06}, kRed);
  for (const auto& p : v) {
    EXPECT_EQ(p.pos[0], 7.0F);
    EXPECT_EQ(p.pos[1], 9.0F);
  }
}

TEST(OverlayGeometry, ThickOutlineFillsEllipseToTheCentre) {
  VertexList v;
  push_ellipse(v, {kRed, {0, 0, 20, 10}, 50, false, true});
  for (size_t i = 0; i < v.size(); i += 6) {
    EXPECT_FLOAT_EQ(v[i + 2].pos[0], 10.0F);  // inner points at the centre
    EXPECT_FLOAT_EQ(v[i + 2].pos[1], 5.0F);
  }
}

TEST(OverlayGeometry, StrokeCornerNormals) {
  // The body's first triangle of the second segment starts at the corner's left edge point.
  auto corner_offset = [](Vec2 end) {
    VertexList v;
    push_stroke(v, {{{0, 0}, {100, 0}, end}, 2, kRed});
    return std::hypot(v[6].pos[0] - 100.0, v[6].pos[1]);
  };
  EXPECT_NEAR(corner_offset({100, 100}), std::sqrt(2.0), 1e-4);  // right angle: miter 1.414
  const double a = 150.0 * 3.14159265358979 / 180.0;             // sharp turn: capped at 2
  EXPECT_NEAR(corner_offset({100 + 100 * std::cos(a), 100 * std::sin(a)}), 2.0, 1e-3);
  EXPECT_NEAR(corner_offset({0, 0}), 1.0, 1e-4);  // full reversal: the outgoing normal
}

TEST(OverlayGeometry, ArrowHead) {
  VertexList v;
  push_arrow(v, {kRed, {0, 0}, {10, 0}, 2, false, true});
  ASSERT_EQ(v.size(), 9u);
  // k = min(5, max(8, 10)) = 5; head half width 2.75; the shaft ends at the head's base.
  EXPECT_FLOAT_EQ(v[1].pos[0], 5.0F);
  EXPECT_FLOAT_EQ(v[6].pos[0], 5.0F);
  EXPECT_FLOAT_EQ(v[6].pos[1], 2.75F);
  EXPECT_FLOAT_EQ(v[7].pos[0], 10.0F);
  EXPECT_FLOAT_EQ(v[8].pos[1], -2.75F);
}

TEST(OverlayGeometry, OffsetPolygonMovesOutwardWhateverTheWinding) {
  const std::vector<Vec2> square{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const std::vector<Vec2> reversed{{0, 1}, {1, 1}, {1, 0}, {0, 0}};
  for (const auto& poly : {square, reversed}) {
    auto grown = offset_polygon(poly, 0.1);
    ASSERT_EQ(grown.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
      // A right-angle corner moves 0.1 along each axis, away from the centre.
      EXPECT_NEAR(std::abs(grown[i].x - 0.5), 0.6, 1e-9);
      EXPECT_NEAR(std::abs(grown[i].y - 0.5), 0.6, 1e-9);
    }
  }
  EXPECT_TRUE(offset_polygon({}, 1.0).empty());
}

TEST(OverlayGeometry, PointerSizeAndShadowAlpha) {
  struct Case {
    double click;
    double opacity;
    double size;
    float shadow_alpha;
  };
  const Case cases[] = {{1, 1, 0.86, 0.22F}, {0, 0.5, 0.9, 0.11F}, {0, 1, 1.0, 0.22F}};
  for (const auto& c : cases) {
    Scene scene;
    scene.cursor_visible = true;
    scene.cursor_height = 100;
    scene.cursor_click = c.click;
    scene.cursor_opacity = c.opacity;
    auto v = build_overlay_vertices(scene, std::nullopt);
    ASSERT_EQ(v.size(), 45u);
    EXPECT_NEAR(v[30 + 1].pos[1], 0.8 * 100 * c.size, 1e-3);  // body point 1 is (0, 0.8)
    EXPECT_NEAR(v[0].color[3], c.shadow_alpha, 1e-6);
    EXPECT_FLOAT_EQ(v[44].color[3], static_cast<float>(c.opacity));
  }
}

TEST(OverlayGeometry, OrderOfElements) {
  Scene scene;
  scene.shapes.push_back({{1, 0, 0, 1}, {0, 0, 5, 5}, 0, true, false});
  scene.click_rings.push_back({{0, 1, 0, 1}, {0, 0, 5, 5}, 1, false, true});
  scene.strokes.push_back({{{0, 0}}, 2, {0, 0, 1, 1}});
  scene.arrows.push_back({{1, 1, 0, 1}, {0, 0}, {9, 0}, 1, false, false});
  SceneShape box{{0.04F, 0.04F, 0.05F, 0.75F}, {0, 0, 10, 10}, 0, true, false};
  auto v = build_overlay_vertices(scene, box);
  ASSERT_EQ(v.size(), 6u + 288 + 60 + 6 + 6);
  EXPECT_EQ(v[0].color[0], 1.0F);
  EXPECT_EQ(v[6].color[1], 1.0F);
  EXPECT_EQ(v[6 + 288].color[2], 1.0F);
  EXPECT_EQ(v[6 + 288 + 60].color[1], 1.0F);
  EXPECT_EQ(v.back().color[3], 0.75F);
}

}  // namespace
}  // namespace mirel_render
