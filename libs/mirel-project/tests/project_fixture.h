#pragma once
// Documents and projects shared by the tests.

#include <string>

#include "mirel_project/project.h"

namespace mirel_project::testing {

// A document with only the ten required keys.
inline const char* kMinimalDocument = R"({
  "schema": 2,
  "source": {"path": "C:/takes/a/frames", "width": 1920, "height": 1080, "fps": 60, "duration": 12.5},
  "zoom_config": {},
  "zooms": [],
  "texts": [],
  "arrows": [],
  "highlights": [],
  "speed_regions": [],
  "frame": {
    "background": {"Solid": {"r": 0, "g": 0, "b": 0, "a": 1}},
    "padding": 0.05,
    "corner_radius": 0.02,
    "shadow": {"offset": [0, 0.01], "blur": 0.03, "color": [0, 0, 0, 0.5], "strength": 0.6}
  },
  "aspect": "Widescreen"
})";

// Every key set away from its default, every variant of every choice used once.
inline Project full_project() {
  Project p;
  p.source = {"/home/u/takes/t1/frames \"raw\"", 2560, 1440, 59.94, 3600.25};
  p.zoom_config.amount = 2.2;
  p.zoom_config.auto_zoom_on_click = true;
  p.zooms = {{2.0, 6.5, 1.8, ZoomMode{ZoomMode::Auto{}}, 0.25, ZoomStyle::Smooth},
             {8.0, 12.0, 2.5, ZoomMode{ZoomMode::Manual{{0.3, 0.6}}}, 0.25, ZoomStyle::Snappy},
             {13.0, 14.0, 1.2, ZoomMode{ZoomMode::Auto{}}, 0.0, ZoomStyle::Slow}};
  p.events = {InputEvent{InputEvent::Move{1.25, {0.41, 0.37}}},
              InputEvent{InputEvent::Click{2.5, {0.5, 0.5}, MouseButton::Left}},
              InputEvent{InputEvent::Click{2.75, {-0.1, 1.2}, MouseButton::Other}},
              InputEvent{InputEvent::Scroll{3.0, {0.5, 0.5}, -120.0}},
              InputEvent{InputEvent::DragStart{3.5, {0.1, 0.2}}},
              InputEvent{InputEvent::DragEnd{3.75, {0.3, 0.4}}},
              InputEvent{InputEvent::KeyType{4.0}},
              InputEvent{InputEvent::ZoomMark{5.0, {0.25, 0.75}}}};
  p.texts = {{1,
              "Hello\n\t\"world\" \\ \x01 caf\xc3\xa9",
              {0.1, 0.2},
              0.045f,
              {1.0f, 0.82f, 0.1f, 1.0f},
              true,
              false,
              true,
              "Inter",
              {1.0, 4.0, 0.2, 0.2}}};
  p.arrows = {{2, {0.1, 0.1}, {0.4, 0.5}, {1, 0, 0, 0.5f}, 0.005f, ArrowStyle::DoubleArrow, {0.5, 3.0, 0.0, 0.0}}};
  p.highlights = {{3,
                   {0.2, 0.2, 0.3, 0.1},
                   {1.0f, 0.82f, 0.1f, 1.0f},
                   0.005f,
                   true,
                   HighlightShape::Mask,
                   MaskStyle::Pixelate,
                   {2.0, 5.0, 0.2, 0.2}}};
  p.strokes = {{4, {{0.1, 0.1}, {0.2, 0.25}}, {0, 1, 0, 1}, 0.004f, {6.0, 9.0, 0.0, 0.5}},
               {5, {}, {0, 0, 1, 1}, 0.01f, {7.0, 8.0, 0.0, 0.0}}};
  p.trim = Trim{0.5, 3500.0};
  p.speed_regions = {{10.0, 14.0, 2.0}, {20.0, 25.0, 0.0}};
  p.cuts = {{30.0, 31.5}, {40.0, 42.0}};
  p.show_clicks = true;
  p.click_sound = true;
  p.key_taps = {{3.25, "Enter"}, {4.0, "Ctrl+S"}};
  p.show_keys = true;
  p.crop = CropRect{0.1, 0.1, 0.5, 0.5};
  p.frame = {Background{Background::Gradient{{0.2f, 0.24f, 0.3f, 1}, {0.07f, 0.09f, 0.12f, 1}, 45.0}}, 0.05, 0.02,
             Shadow{{0.0, 0.01}, 0.03, {0, 0, 0, 0.5f}, 0.6}};
  p.aspect = Aspect::Portrait;
  p.audio = {{AudioSource::mic, 0.0, 1.0f, false, true, false}, {AudioSource::system, -0.25, 0.8f, true, true, true}};
  p.pointer_captured = false;
  p.cursor = CursorStyle{2.0f, 0.1f, true};
  p.motion_blur = false;
  p.camera = CameraOverlay{false, CameraCorner::top_left, 0.3f, CameraShape::wide, false, 0.12, false};
  p.captions = {{1, "first line", {0.0, 2.0, 0.1, 0.1}, std::nullopt}, {2, "second", {2.0, 4.0, 0.1, 0.1}, "zweite"}};
  p.caption_style = {false, 0.05f, CaptionPosition::top, true};
  p.spotlight = true;
  return p;
}

}  // namespace mirel_project::testing
