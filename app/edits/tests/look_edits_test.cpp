#include "tarno_lib/edits/look_edits.h"

#include <gtest/gtest.h>

#include "mirel_project/editor_views.h"
#include "mirel_project/presets.h"

namespace tarno_lib::edits {
namespace {

using mirel_project::Aspect;
using mirel_project::AudioSource;
using mirel_project::Background;
using mirel_project::Color;
using mirel_project::CropRect;
using mirel_project::FrameStyle;
using mirel_project::Point;
using mirel_project::Project;

Project source_of(uint32_t w, uint32_t h) {
  Project p;
  p.source.width = w;
  p.source.height = h;
  p.source.duration = 10;
  return p;
}

TEST(CanvasSize, AspectsCropsAndSmallSides) {
  struct Case {
    uint32_t w, h;
    std::optional<CropRect> crop;
    Aspect aspect;
    CanvasSize size;
  };
  const CropRect half{0, 0, 0.5, 0.5};
  const Case cases[] = {
      {1920, 1080, std::nullopt, Aspect::Original, {1920, 1080}},
      {1920, 1080, std::nullopt, Aspect::Widescreen, {1920, 1080}},
      {1920, 1080, std::nullopt, Aspect::Vertical, {608, 1080}},  // round(607.5)
      {1920, 1080, std::nullopt, Aspect::Square, {1080, 1080}},
      {1920, 1080, std::nullopt, Aspect::Portrait, {810, 1080}},
      {1920, 1080, half, Aspect::Original, {960, 540}},
      {1920, 1080, half, Aspect::Vertical, {304, 540}},
      {1920, 1080, CropRect{0, 0, 0.001, 1}, Aspect::Original, {2, 1080}},  // round(1.92) below 3
      {1921, 1081, std::nullopt, Aspect::Original, {1920, 1080}},
      {1, 1, std::nullopt, Aspect::Square, {2, 2}},
  };
  for (const Case& c : cases) {
    Project p = source_of(c.w, c.h);
    p.crop = c.crop;
    p.aspect = c.aspect;
    EXPECT_EQ(canvas_size(p), c.size) << c.w << "x" << c.h << " aspect " << int(c.aspect);
  }
}

// One annotation of each kind at the same coordinates.
Project annotated_1080p() {
  Project p = source_of(1920, 1080);
  p.texts.push_back({.id = 1, .pos = {0.8, 0.5}});
  p.arrows.push_back({.id = 2, .from = {0.2, 0.4}, .to = {0.9, 1.0}});
  p.highlights.push_back({.id = 3, .rect = {0.6, 0.2, 0.4, 0.6}});
  p.strokes.push_back({.id = 4, .points = {{0.1, 0.1}, {0.7, 0.9}}});
  return p;
}

TEST(CanvasRescale, AspectChangesMoveAnnotationsByTheWidthRatio) {
  Project p = annotated_1080p();
  set_canvas_aspect(p, Aspect::Square);
  EXPECT_DOUBLE_EQ(p.texts[0].pos.x, 0.8 * 0.5625);  // 0.45
  EXPECT_DOUBLE_EQ(p.texts[0].pos.y, 0.5);
  EXPECT_DOUBLE_EQ(p.arrows[0].to.x, 0.9 * 0.5625);
  EXPECT_DOUBLE_EQ(p.highlights[0].rect.w, 0.4 * 0.5625);
  EXPECT_DOUBLE_EQ(p.highlights[0].rect.h, 0.6);
  EXPECT_DOUBLE_EQ(p.strokes[0].points[1].x, 0.7 * 0.5625);

  // Back to Original: x times 1920/1080, clamped to 1.
  set_canvas_aspect(p, Aspect::Original);
  EXPECT_NEAR(p.texts[0].pos.x, 0.8, 1e-12);
  EXPECT_DOUBLE_EQ(p.arrows[0].to.x, 0.9 * 0.5625 * (1920.0 / 1080.0));
  p.texts[0].pos.x = 0.6;
  set_canvas_aspect(p, Aspect::Square);
  set_canvas_aspect(p, Aspect::Original);
  EXPECT_NEAR(p.texts[0].pos.x, 0.6, 1e-12);
  p.texts[0].pos.x = 0.7;
  Project wide = p;
  // The same canvas size (16:9 on a 16:9 source): nothing moves.
  set_canvas_aspect(wide, Aspect::Widescreen);
  EXPECT_EQ(wide.texts, p.texts);
  EXPECT_EQ(wide.aspect, Aspect::Widescreen);
  p.aspect = Aspect::Square;
  p.texts[0].pos.x = 0.9;
  set_canvas_aspect(p, Aspect::Original);
  EXPECT_DOUBLE_EQ(p.texts[0].pos.x, 1.0);
}

TEST(CanvasRescale, CropsScaleBothAxesAndOnlyAnnotationsMove) {
  Project p = annotated_1080p();
  p.zooms.push_back({.start = 1, .end = 2});
  p.captions.push_back({.id = 1, .text = "c"});
  const auto zooms = p.zooms;
  set_crop(p, CropRect{0, 0, 0.5, 0.5});
  EXPECT_EQ(p.crop, (CropRect{0, 0, 0.5, 0.5}));
  EXPECT_EQ(p.texts[0].pos, (Point{0.4, 0.25}));
  EXPECT_EQ(p.highlights[0].rect, (mirel_project::Rect{0.3, 0.1, 0.2, 0.3}));
  EXPECT_EQ(p.zooms, zooms);
  // Removing the crop doubles them back.
  set_crop(p, std::nullopt);
  EXPECT_FALSE(p.crop);
  EXPECT_EQ(p.texts[0].pos, (Point{0.8, 0.5}));
  // A crop within 0.001 of the whole area is none and moves nothing.
  set_crop(p, CropRect{0.0005, 0, 0.9995, 1});
  EXPECT_FALSE(p.crop);
  EXPECT_EQ(p.texts[0].pos, (Point{0.8, 0.5}));
  // Out-of-range crops are normalised, not refused.
  set_crop(p, CropRect{0.9, -1, 0.01, 3});
  EXPECT_EQ(p.crop, (CropRect{0.9, 0, 0.05, 1}));
}

TEST(FrameLooks, PresetsAndTheirBackdrops) {
  const Background black = opaque_black();
  const FrameStyle studio = frame_style_for_preset("studio", black);
  EXPECT_DOUBLE_EQ(studio.padding, 0.075);
  EXPECT_DOUBLE_EQ(studio.corner_radius, 0.02);
  EXPECT_DOUBLE_EQ(studio.shadow.strength, 0.5);
  EXPECT_DOUBLE_EQ(studio.shadow.blur, 0.03);
  EXPECT_EQ(studio.shadow.offset, (Point{0, 0.012}));
  EXPECT_EQ(studio.shadow.color, (Color{0, 0, 0, 1}));
  EXPECT_EQ(studio.background, graphite_gradient());
  EXPECT_EQ(graphite_gradient(), mirel_project::background_for_preset("graphite"));

  const FrameStyle subtle = frame_style_for_preset("subtle", Background{Background::Image{"/a.png"}});
  EXPECT_DOUBLE_EQ(subtle.padding, 0.04);
  EXPECT_DOUBLE_EQ(subtle.corner_radius, 0.012);
  EXPECT_DOUBLE_EQ(subtle.shadow.strength, 0.3);
  EXPECT_EQ(subtle.background, (Background{Background::Image{"/a.png"}}));

  for (const char* name : {"Studio", "none", "", "studio "}) {
    const FrameStyle plain = frame_style_for_preset(name, black);
    EXPECT_EQ(plain.padding, 0) << name;
    EXPECT_EQ(plain.corner_radius, 0) << name;
    EXPECT_EQ(plain.shadow.strength, 0) << name;
    EXPECT_EQ(plain.background, black) << name;
  }

  Project p = source_of(1920, 1080);
  p.frame.background = black;
  set_frame_preset(p, "studio");
  set_frame_preset(p, "none");
  EXPECT_EQ(p.frame.background, graphite_gradient());  // kept from "studio"
  EXPECT_STREQ(mirel_project::frame_preset_name(0.05), "subtle");
  EXPECT_STREQ(mirel_project::frame_preset_name(0.06), "studio");
  EXPECT_STREQ(mirel_project::frame_preset_name(0), "none");
}

TEST(FrameLooks, FrameStyleClampsAndFramesTheBlackBackdrop) {
  Project p = source_of(1920, 1080);
  p.frame.background = opaque_black();
  p.frame.shadow.offset = {0.1, 0.2};
  set_frame_style(p, 0, 0.01, 0.5, 0.05);
  EXPECT_EQ(p.frame.background, opaque_black());
  set_frame_style(p, 0.5, -1, 2, 0);
  EXPECT_EQ(p.frame.background, graphite_gradient());
  EXPECT_DOUBLE_EQ(p.frame.padding, 0.2);
  EXPECT_DOUBLE_EQ(p.frame.corner_radius, 0);
  EXPECT_DOUBLE_EQ(p.frame.shadow.strength, 1);
  EXPECT_DOUBLE_EQ(p.frame.shadow.blur, 0.005);
  EXPECT_EQ(p.frame.shadow.offset, (Point{0.1, 0.2}));
  set_frame_style(p, 0.05, 0.2, -1, 1);
  EXPECT_DOUBLE_EQ(p.frame.corner_radius, 0.08);
  EXPECT_DOUBLE_EQ(p.frame.shadow.blur, 0.1);
  // Only exact opaque black is replaced.
  p.frame.background = Background{Background::Solid{{0, 0, 0, 0.99f}}};
  set_frame_style(p, 0.05, 0, 0, 0.01);
  EXPECT_EQ(p.frame.background, (Background{Background::Solid{{0, 0, 0, 0.99f}}}));
}

TEST(FrameLooks, CustomBackdropsClampColoursAndTurnTheAngle) {
  struct Case {
    double angle, stored;
  };
  Project p = source_of(1920, 1080);
  for (const Case c : {Case{-90, 270}, Case{720, 0}, Case{45, 45}, Case{-360, 0}, Case{359.5, 359.5}, Case{-1e-20, 0},
                       Case{1080.5, 0.5}}) {
    set_background_custom(p, {0.2f, 0.3f, 0.4f, 0.3f}, Color{1, 1, 1, 0}, c.angle);
    const auto* g = std::get_if<Background::Gradient>(&p.frame.background.value);
    ASSERT_TRUE(g);
    EXPECT_DOUBLE_EQ(g->angle_deg, c.stored) << c.angle;
    EXPECT_GE(g->angle_deg, 0);
    EXPECT_LT(g->angle_deg, 360);
    EXPECT_EQ(g->from, (Color{0.2f, 0.3f, 0.4f, 1}));
    EXPECT_EQ(g->to, (Color{1, 1, 1, 1}));
  }
  p.frame.background = Background{Background::Image{"/x.png"}};
  set_background_custom(p, {1.5f, -0.2f, 0.5f, 0.3f}, std::nullopt, 90);
  EXPECT_EQ(p.frame.background, (Background{Background::Solid{{1, 0, 0.5f, 1}}}));
}

TEST(Overlays, CursorAndCameraClamps) {
  Project p = source_of(1920, 1080);
  struct Cursor {
    float size, smoothing, stored_size, stored_smoothing;
  };
  for (const Cursor c : {Cursor{5, -1, 3, 0}, Cursor{0.1f, 0.5f, 0.5f, 0.2f}, Cursor{1, 0.1f, 1, 0.1f}}) {
    set_cursor_style(p, mirel_project::CursorStyle{c.size, c.smoothing, true});
    EXPECT_EQ(p.cursor, (mirel_project::CursorStyle{c.stored_size, c.stored_smoothing, true})) << c.size;
  }
  set_cursor_style(p, std::nullopt);
  EXPECT_FALSE(p.cursor);

  mirel_project::CameraOverlay overlay;
  overlay.size = 0.05f;
  overlay.offset = 2.5;
  overlay.corner = mirel_project::CameraCorner::top_left;
  overlay.mirror = false;
  EXPECT_EQ(set_camera_overlay(p, overlay).error(), "this take has no camera");
  set_camera_auto_place(p, false);
  EXPECT_FALSE(p.camera);

  p.camera = mirel_project::CameraOverlay{};
  p.camera->offset = 0.7;
  ASSERT_TRUE(set_camera_overlay(p, overlay));
  EXPECT_FLOAT_EQ(p.camera->size, 0.12f);
  EXPECT_DOUBLE_EQ(p.camera->offset, 0.7);
  EXPECT_EQ(p.camera->corner, mirel_project::CameraCorner::top_left);
  EXPECT_FALSE(p.camera->mirror);
  overlay.size = 0.9f;
  set_camera_overlay(p, overlay);
  EXPECT_FLOAT_EQ(p.camera->size, 0.6f);
  set_camera_auto_place(p, false);
  EXPECT_FALSE(p.camera->auto_place);
}

TEST(AudioTrackEdits, GainClampsAndMissingTracks) {
  Project p = source_of(1920, 1080);
  p.audio.push_back({.kind = AudioSource::mic, .offset = 0.25, .denoise = true});
  struct Gain {
    float given, stored;
  };
  for (const Gain g : {Gain{-1, 0}, Gain{10, 4}, Gain{2.5f, 2.5f}}) {
    ASSERT_TRUE(set_audio_track(p, AudioSource::mic, g.given, true));
    EXPECT_FLOAT_EQ(p.audio[0].gain, g.stored);
  }
  EXPECT_TRUE(p.audio[0].muted);
  EXPECT_TRUE(p.audio[0].denoise);
  EXPECT_DOUBLE_EQ(p.audio[0].offset, 0.25);
  ASSERT_TRUE(set_audio_cleanup(p, AudioSource::mic, false, true));
  EXPECT_FALSE(p.audio[0].denoise);
  EXPECT_TRUE(p.audio[0].level);
  EXPECT_EQ(set_audio_track(p, AudioSource::system, 1, false).error(), "no such audio track");
  EXPECT_EQ(set_audio_cleanup(p, AudioSource::system, true, true).error(), "no such audio track");
}

}  // namespace
}  // namespace tarno_lib::edits
