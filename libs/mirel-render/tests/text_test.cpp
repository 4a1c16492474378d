#include <gtest/gtest.h>

#include "text_layout.h"
#include "text_renderer.h"

namespace mirel_render {
namespace {

std::unique_ptr<TextRenderer> renderer(uint32_t side) {
  auto created = TextRenderer::create(side);
  EXPECT_TRUE(created) << created.error();
  return created ? std::move(*created) : nullptr;
}

TEST(TextLayout, TopCaptionWithTranslation) {
  auto text = renderer(256);
  Scene scene;
  scene.caption = SceneCaption{"Hello", std::string("Bonjour"), 200, 50, 40, 400, true};
  auto laid = layout_texts(scene, *text);
  ASSERT_TRUE(laid) << laid.error();
  ASSERT_EQ(laid->blocks.size(), 2u);
  EXPECT_FLOAT_EQ(laid->blocks[0].top, 60);
  EXPECT_FLOAT_EQ(laid->blocks[1].top, 110);
  EXPECT_EQ(laid->blocks[0].weight, 600);
  EXPECT_FLOAT_EQ(laid->blocks[1].size, 30);
  EXPECT_EQ(laid->blocks[1].color[0], 214);
  ASSERT_TRUE(laid->caption_box);
  EXPECT_DOUBLE_EQ(laid->caption_box->rect.y, 50);
  EXPECT_DOUBLE_EQ(laid->caption_box->rect.h, 107.5);
}

TEST(TextLayout, BottomCaptionWrapsAndSizesItsBox) {
  auto text = renderer(256);
  Scene scene;
  scene.caption = SceneCaption{"a few words that will need to wrap", std::nullopt, 500, 1000, 40, 300, false};
  auto laid = layout_texts(scene, *text);
  ASSERT_TRUE(laid) << laid.error();
  auto widths = text->line_widths(laid->blocks[0]);
  ASSERT_TRUE(widths);
  ASSERT_GE(widths->size(), 2u);
  double widest = 0;
  for (float w : *widths) {
    EXPECT_LE(w, 300.0F);
    widest = std::max<double>(widest, w);
  }
  const double y = 1.25 * 40 * widths->size();
  EXPECT_NEAR(laid->blocks[0].top, 1000 - 10 - y, 1e-3);
  EXPECT_NEAR(laid->caption_box->rect.w, widest + 40, 1e-3);
  EXPECT_NEAR(laid->caption_box->rect.x, 500 - (widest + 40) / 2, 1e-3);
  EXPECT_NEAR(laid->caption_box->rect.h, y + 20, 1e-3);
}

TEST(TextLayout, ColoursAreTruncatedBytes) {
  EXPECT_EQ(color_byte(0.5F), 127);
  EXPECT_EQ(color_byte(1.5F), 255);
  EXPECT_EQ(color_byte(-1.0F), 0);
}

TEST(TextRenderer, FullAtlasIsRefilledThenRefused) {
  auto text = renderer(64);
  std::vector<TextVertex> out;
  TextBlock small{"ab", "", 400, false, 12, 15};
  ASSERT_TRUE(text->build_quads({small}, 100, 100, out));
  EXPECT_EQ(out.size(), 12u);
  // Too many large glyphs for a 64 x 64 atlas: an error, not a frame with text missing.
  TextBlock big{"ABCDEFGHIJKLMNOP", "", 700, false, 40, 50};
  out.clear();
  auto refused = text->build_quads({big}, 1000, 100, out);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "text: the glyphs of this frame do not fit the 64x64 atlas");
  EXPECT_TRUE(out.empty());
  // A later frame that fits after a refill draws every glyph.
  ASSERT_TRUE(text->build_quads({small}, 100, 100, out));
  EXPECT_EQ(out.size(), 12u);
}

TEST(TextRenderer, DisplayFacesAreStoredInTheProgram) {
  auto text = renderer(256);
  auto width = [&](const char* family) {
    TextBlock block{"Display Face", family, 400, false, 30, 37.5F};
    auto widths = text->line_widths(block);
    EXPECT_TRUE(widths) << family;
    return widths && !widths->empty() ? widths->front() : 0.0F;
  };
  const float fallback = width("");
  for (const char* family : {"Anton", "Bebas Neue", "Poppins", "Permanent Marker", "shrikhand"}) {
    const float w = width(family);
    EXPECT_GT(w, 0.0F) << family;
    EXPECT_NE(w, fallback) << family << " fell back to the default face";
  }
}

TEST(TextRenderer, GlyphsOutsideTheOutputAreClipped) {
  auto text = renderer(256);
  std::vector<TextVertex> out;
  TextBlock block{"Hi", "", 400, false, 20, 25};
  block.left = -100;
  ASSERT_TRUE(text->build_quads({block}, 100, 100, out));
  EXPECT_TRUE(out.empty());
  block.left = 90;  // half in view
  ASSERT_TRUE(text->build_quads({block}, 100, 100, out));
  ASSERT_FALSE(out.empty());
  for (const auto& v : out) EXPECT_LE(v.pos[0], 100.0F);
}

}  // namespace
}  // namespace mirel_render
