#include "mirel_render/scene_builder.h"

#include <gtest/gtest.h>
#include <mirel_zoom/camera_path.h>

#include "mirel_project/project_file.h"
#include "mirel_render/pointer_track.h"

namespace mirel_render {
namespace {

using namespace mirel_project;

InputEvent move(double t, double x, double y) { return {InputEvent::Move{t, {x, y}}}; }
InputEvent click(double t, double x, double y) { return {InputEvent::Click{t, {x, y}}}; }
InputEvent key(double t) { return {InputEvent::KeyType{t}}; }

TEST(PointerTrack, PointerAt) {
  const std::vector<InputEvent> events{move(1.0, 0.1, 0.1), key(1.01), move(1.04, 0.5, 0.3), move(2.0, 0.9, 0.9)};
  struct Case {
    double t;
    double x;
    double y;
  };
  const Case cases[] = {
      {0.0, 0.1, 0.1},   // before the first event: the first position
      {1.02, 0.1, 0.1},  // held until the next move, across the key press
      {1.04, 0.5, 0.3},  // at the next move's time
      {1.5, 0.5, 0.3},   // a pause longer than 0.06 s holds
      {2.0, 0.9, 0.9},   // at the next event's time
      {9.0, 0.9, 0.9},   // after the last
  };
  for (const auto& c : cases) {
    auto p = pointer_at(events, c.t);
    ASSERT_TRUE(p) << c.t;
    EXPECT_NEAR(p->x, c.x, 1e-12) << c.t;
    EXPECT_NEAR(p->y, c.y, 1e-12) << c.t;
  }
  const std::vector<InputEvent> keys_only{key(0.5)};
  EXPECT_FALSE(pointer_at(keys_only, 1.0));
  EXPECT_FALSE(trailing_pointer(keys_only, 1.0, 0.0));
}

TEST(PointerTrack, TrailingPointerLagsBehind) {
  std::vector<InputEvent> events;
  for (int i = 0; i <= 100; ++i) events.push_back(move(i * 0.02, i * 0.01, 0.5));  // 0.5 per second
  auto q = trailing_pointer(events, 2.0, 0.0);
  ASSERT_TRUE(q);
  EXPECT_LT(q->x, 1.0);
  EXPECT_NEAR(q->x, 1.0 - 0.5 * 0.15, 0.02);  // about 0.15 s behind
}

Project project_1080p() {
  Project p;
  p.source.width = 1920;
  p.source.height = 1080;
  p.motion_blur = false;
  return p;
}

TEST(SceneBuilder, PlainProjectShowsTheWholeRecording) {
  const Scene s = build_scene(project_1080p(), nullptr, 1920, 1080, 1.0);
  EXPECT_EQ(s.src_min.x, 0);
  EXPECT_EQ(s.src_size.x, 1);
  EXPECT_EQ(s.src_size.y, 1);
  EXPECT_EQ(s.dst_size.x, 1920);
  EXPECT_EQ(s.dst_size.y, 1080);
  EXPECT_FALSE(s.cursor_visible);
  EXPECT_FALSE(s.shadow_on);
}

TEST(SceneBuilder, FrameLayoutWindows) {
  const FrameStyle none;
  auto vertical = frame_layout(608, 1080, none, 0.1, 0.5, 1.0, std::nullopt, Aspect::Vertical, 1920, 1080);
  EXPECT_NEAR(vertical.src_size.x, 0.31667, 1e-4);
  EXPECT_EQ(vertical.src_size.y, 1.0);
  EXPECT_EQ(vertical.src_min.x, 0.0);  // clamped at the left edge
  vertical = frame_layout(608, 1080, none, 0.99, 0.5, 1.0, std::nullopt, Aspect::Vertical, 1920, 1080);
  EXPECT_NEAR(vertical.src_min.x, 0.68333, 1e-4);
  auto square = frame_layout(1080, 1080, none, 0.5, 0.5, 1.0, std::nullopt, Aspect::Square, 1920, 1080);
  EXPECT_EQ(square.src_size.x, 1.0);
  const FrameStyle huge{{}, 0.6, 0.0, {}};
  auto padded = frame_layout(100, 50, huge, 0.5, 0.5, 1.0, std::nullopt, Aspect::Original, 1920, 1080);
  EXPECT_EQ(padded.dst_size.x, 40.0);
  EXPECT_EQ(padded.dst_size.y, 1.0);
}

TEST(SceneBuilder, RangeOpacity) {
  const TimeRange r{2, 5, 1, 1};
  EXPECT_DOUBLE_EQ(range_opacity(r, 2.5), 0.5);
  EXPECT_DOUBLE_EQ(range_opacity(r, 3.0), 1.0);
  EXPECT_DOUBLE_EQ(range_opacity(r, 4.75), 0.25);
  EXPECT_EQ(range_opacity(r, 5.0), 0.0);
  EXPECT_EQ(range_opacity(r, 1.9), 0.0);
}

TEST(SceneBuilder, ShapesOrderBackgroundsAndMasks) {
  Project p = project_1080p();
  const TimeRange always{0, 10, 0, 0};
  TextAnnotation text;
  text.text = "a\nbcd\n";
  text.background = true;
  text.font_size = 0.1F;
  text.range = always;
  p.texts.push_back(text);
  HighlightBox rect;
  rect.range = always;
  HighlightBox spot = rect;
  spot.shape = HighlightShape::Spotlight;
  spot.rect = {0.25, 0.25, 0.5, 0.5};
  HighlightBox pixelate = rect;
  pixelate.shape = HighlightShape::Mask;
  pixelate.mask_style = MaskStyle::Pixelate;
  pixelate.range = {0, 10, 5, 0};
  p.highlights = {spot, rect, spot, pixelate};
  const Scene s = build_scene(p, nullptr, 1920, 1080, 1.0);
  ASSERT_EQ(s.shapes.size(), 8u + 1 + 1);
  EXPECT_EQ(s.shapes[0].rect.h, 270.0);                                // first box's top band
  EXPECT_NEAR(s.shapes[8].rect.h, 0.32 * 108 + 1.25 * 108 * 3, 1e-3);  // three lines of background
  EXPECT_NEAR(s.shapes[8].rect.w, 0.6 * 108 + 0.6 * 108 * 3, 1e-3);
  ASSERT_EQ(s.masks.size(), 1u);  // masks are not faded
  EXPECT_EQ(s.masks[0].style, 1);
}

TEST(SceneBuilder, KeyBadgesNewestThreeAboveACaption) {
  Project p = project_1080p();
  p.show_keys = true;
  for (int i = 0; i < 5; ++i) p.key_taps.push_back({1.0 + 0.1 * i, std::string(1, char('A' + i))});
  Scene s = build_scene(p, nullptr, 1920, 1080, 1.5);
  ASSERT_EQ(s.key_badges.size(), 3u);
  EXPECT_EQ(s.key_labels[0].text, "E");
  EXPECT_GT(s.key_badges[0].rect.y, s.key_badges[1].rect.y);  // the newest lowest
  const double low = s.key_badges[0].rect.y;

  p.caption_style.visible = true;
  p.caption_style.show_translation = true;
  p.captions.push_back({0, "first", {0, 10, 0, 0}, std::nullopt});
  p.captions.push_back({1, "hello there", {1, 3, 0, 0}, std::string("bonjour")});
  s = build_scene(p, nullptr, 1920, 1080, 1.5);
  ASSERT_TRUE(s.caption);
  EXPECT_EQ(s.caption->text, "hello there");
  EXPECT_EQ(s.caption->translation, "bonjour");
  EXPECT_LT(s.key_badges[0].rect.y, low);

  p.captions.push_back({2, "   ", {1, 3, 0, 0}, std::nullopt});  // a blank later caption hides the earlier ones
  s = build_scene(p, nullptr, 1920, 1080, 1.5);
  EXPECT_FALSE(s.caption);
}

TEST(SceneBuilder, PointerClicksAndSpotlightFollowTheZoomedWindow) {
  Project p = project_1080p();
  p.cursor = CursorStyle{10.0F, 0.5F, false};  // clamped to 3 and 0.2
  p.show_clicks = true;
  p.spotlight = true;
  p.events = {move(0.0, 0.5, 0.5), click(1.0, 0.5, 0.5), move(1.1, 0.5, 0.5)};
  mirel_zoom::CameraPath path{{{0.5, 0.5, 2.0}}, 1.0};
  Scene s = build_scene(p, &path, 1920, 1080, 1.1);
  ASSERT_TRUE(s.cursor_visible);
  EXPECT_NEAR(s.cursor_pos.x, 960, 1e-9);
  EXPECT_NEAR(s.cursor_height, 3 * 0.021 * 1080 / 0.5, 1e-9);
  EXPECT_GT(s.cursor_click, 0.0);
  ASSERT_EQ(s.click_rings.size(), 1u);
  EXPECT_TRUE(s.spotlight_on);
  EXPECT_FLOAT_EQ(s.spotlight_dim, 0.72F);

  // A pointer outside the zoomed window is neither drawn nor lit.
  p.events = {move(0.0, 0.05, 0.05)};
  s = build_scene(p, &path, 1920, 1080, 1.1);
  EXPECT_FALSE(s.cursor_visible);
  EXPECT_FALSE(s.spotlight_on);
}

TEST(SceneBuilder, MotionBlurFlagAndShadow) {
  Project p = project_1080p();
  p.motion_blur = true;
  p.frame = {{}, 0.05, 0.02, {{0, 0.01}, 0.02, {0, 0, 0, 1}, 1.5}};
  mirel_zoom::CameraPath moving{{{0.5, 0.5, 2.0}, {0.6, 0.5, 2.0}}, 1.0};
  Scene s = build_scene(p, &moving, 1920, 1080, 0.5);
  EXPECT_TRUE(s.motion_blur);
  EXPECT_LT(s.prev_src_min.x, s.src_min.x);
  EXPECT_TRUE(s.shadow_on);
  EXPECT_EQ(s.shadow_strength, 1.0F);
  EXPECT_NEAR(s.shadow_blur, 21.6, 1e-9);
  mirel_zoom::CameraPath still{{{0.5, 0.5, 2.0}}, 1.0};
  EXPECT_FALSE(build_scene(p, &still, 1920, 1080, 0.5).motion_blur);
}

TEST(SceneBuilder, CameraBubbleCorners) {
  Project p = project_1080p();
  p.camera = CameraOverlay{};
  Scene s = build_scene(p, nullptr, 1920, 1080, 2.0);
  ASSERT_TRUE(s.camera_bubble);
  const double h = 0.28 * 1080;  // sizes are f32 in the project
  EXPECT_NEAR(s.camera_bubble->rect.x, 1920 - 0.035 * 1080 - h, 1e-3);
  EXPECT_NEAR(s.camera_bubble->radius, h / 2, 1e-3);
  EXPECT_TRUE(s.camera_bubble->mirror);
  p.camera->shape = CameraShape::wide;
  p.camera->corner = CameraCorner::top_left;
  p.camera->offset = 0.5;
  s = build_scene(p, nullptr, 1920, 1080, 2.0);
  EXPECT_NEAR(s.camera_bubble->rect.w, h * 16 / 9, 1e-3);
  EXPECT_NEAR(s.camera_bubble->rect.x, 0.035 * 1080, 1e-9);
  EXPECT_EQ(s.camera_bubble->camera_time, 1.5);
  p.camera->visible = false;
  EXPECT_FALSE(build_scene(p, nullptr, 1920, 1080, 2.0).camera_bubble);
}

TEST(SceneBuilder, ReadsALoadedProjectDocument) {
  auto project =
      load_project_file(std::string(TARNO_SOURCE_DIR) + "/libs/mirel-project/tests/golden/full_project.json");
  ASSERT_TRUE(project.has_value()) << project.error();
  const Scene s = build_scene(*project, nullptr, 1080, 1350, 3.5);
  ASSERT_EQ(s.texts.size(), 1u);
  EXPECT_EQ(s.texts[0].font, "Inter");
  EXPECT_EQ(s.masks.size(), 1u);        // the pixelated highlight
  EXPECT_EQ(s.key_badges.size(), 1u);   // "Enter" at 3.25
  EXPECT_FALSE(s.caption);              // captions hidden
  EXPECT_FALSE(s.camera_bubble);        // camera hidden
  EXPECT_NEAR(s.src_min.x, 0.1, 1e-9);  // the crop's corner
  EXPECT_TRUE(s.shadow_on);
}

}  // namespace
}  // namespace mirel_render
