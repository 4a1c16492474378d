// The description of one output frame that the compositor draws, in output pixels with every fade
// already applied. Built from the project by scene building; drawn without looking at the project.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mirel_project/style.h"

namespace mirel_render {

using Vec2 = mirel_project::Point;
using Rect = mirel_project::Rect;
// Straight RGBA, 0..1 per channel.
using Rgba = mirel_project::Color;

struct SceneText {
  std::string text;
  std::string font;  // family name; empty = the default face
  Vec2 pos;          // top-left of the text block
  double size = 0.0;
  Rgba color;
  bool bold = false;
  bool italic = false;
};

struct SceneShape {
  Rgba color;
  Rect rect;
  double thickness = 0.0;
  bool filled = false;
  bool ellipse = false;
};

struct SceneArrow {
  Rgba color;
  Vec2 from;
  Vec2 to;
  double thickness = 0.0;
  bool head_start = false;
  bool head_end = false;
};

struct SceneStroke {
  std::vector<Vec2> points;
  double thickness = 0.0;
  Rgba color;
};

struct SceneMask {
  Rect rect;
  uint8_t style = 1;  // 1 pixelate, 2 blur
};

struct SceneCaption {
  std::string text;
  std::optional<std::string> translation;
  double center_x = 0.0;
  double anchor_y = 0.0;  // top edge when at_top, bottom edge otherwise
  double size = 0.0;
  double max_width = 0.0;
  bool at_top = false;
};

struct CameraBubble {
  Rect rect;
  double radius = 0.0;
  double camera_time = 0.0;
  bool mirror = false;
};

struct Scene {
  Vec2 src_min{0.0, 0.0};
  Vec2 src_size{1.0, 1.0};
  Vec2 dst_min;
  Vec2 dst_size;
  double corner_radius = 0.0;
  bool motion_blur = false;
  Vec2 prev_src_min;
  Vec2 prev_src_size;
  bool shadow_on = false;
  Vec2 shadow_offset;
  Rgba shadow_color;
  double shadow_blur = 1.0;
  float shadow_strength = 0.0F;
  bool cursor_visible = false;
  Vec2 cursor_pos;
  double cursor_height = 0.0;
  double cursor_click = 0.0;
  double cursor_opacity = 1.0;
  std::vector<SceneText> texts;
  std::vector<SceneArrow> arrows;
  std::vector<SceneStroke> strokes;
  std::vector<SceneShape> shapes;
  std::vector<SceneMask> masks;
  std::vector<SceneShape> click_rings;
  std::vector<SceneShape> key_badges;
  std::vector<SceneText> key_labels;
  std::optional<SceneCaption> caption;
  std::optional<CameraBubble> camera_bubble;
  bool spotlight_on = false;
  std::array<float, 2> spotlight_center{0.0F, 0.0F};
  float spotlight_radius = 0.0F;
  float spotlight_dim = 0.0F;
};

// The backdrop of one render: two stops, a gradient axis, or a picture, or a blurred copy of the recording.
struct Backdrop {
  Rgba from;
  Rgba to;
  std::array<float, 2> direction{0.0F, 0.0F};
  float blur_radius = 0.0F;  // ring radius of the blurred recording, source texture units
  bool picture = false;
  bool blur = false;
};

// A camera picture: packed BGRA rows.
struct CameraImage {
  std::vector<uint8_t> pixels;
  uint32_t width = 0;
  uint32_t height = 0;
};

}  // namespace mirel_render
