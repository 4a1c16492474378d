// The project records that scene building reads, as plain values named as the project document
// names them. They mirror the project model's records field for field, so a take's project fills
// them one to one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mirel_render/scene.h"

namespace mirel_render {

struct TimeRange {
  double start = 0.0;
  double end = 0.0;
  double fade_in = 0.0;
  double fade_out = 0.0;
};

enum class EventKind { Move, Click, Scroll, DragStart, DragEnd, KeyType, ZoomMark };

struct InputEvent {
  EventKind kind = EventKind::Move;
  double t = 0.0;
  Vec2 pos;  // normalised to the captured area; unused for KeyType
};

struct KeyTap {
  double t = 0.0;
  std::string label;
};

struct TextAnnotation {
  std::string text;
  Vec2 pos;
  float font_size = 0.05F;
  Rgba color{1, 1, 1, 1};
  bool bold = false;
  bool italic = false;
  bool background = false;
  std::string font;
  TimeRange range;
};

enum class ArrowStyle { Arrow, Line, DoubleArrow };

struct ArrowAnnotation {
  Vec2 from;
  Vec2 to;
  Rgba color{1, 1, 1, 1};
  float thickness = 0.005F;
  ArrowStyle style = ArrowStyle::Arrow;
  TimeRange range;
};

enum class BoxShape { Rect, Ellipse, Mask, Spotlight };
enum class MaskStyle { Black, Pixelate, Blur };

struct HighlightBox {
  Rect rect;
  Rgba color{1, 1, 1, 1};
  float thickness = 0.004F;
  bool filled = false;
  BoxShape shape = BoxShape::Rect;
  MaskStyle mask_style = MaskStyle::Black;
  TimeRange range;
};

struct StrokeAnnotation {
  std::vector<Vec2> points;
  Rgba color{1, 1, 1, 1};
  float thickness = 0.005F;
  TimeRange range;
};

struct Caption {
  std::string text;
  TimeRange range;
  std::optional<std::string> translation;
};

struct CaptionStyle {
  bool visible = false;
  float size = 0.045F;
  bool top = false;  // position "top"; "bottom" otherwise
  bool show_translation = false;
};

struct CropRect {
  double x = 0.0;
  double y = 0.0;
  double w = 1.0;
  double h = 1.0;
};

struct Shadow {
  Vec2 offset;
  double blur = 0.0;
  Rgba color{0, 0, 0, 1};
  double strength = 0.0;
};

struct FrameStyle {
  double padding = 0.0;
  double corner_radius = 0.0;
  Shadow shadow;
};

enum class Aspect { Original, Widescreen, Vertical, Square, Portrait };

struct CursorStyle {
  float size = 1.5F;
  float smoothing = 0.05F;
  bool hide_idle = false;
};

enum class CameraCorner { TopLeft, TopRight, BottomLeft, BottomRight };
enum class CameraShape { Circle, Square, Wide };

struct CameraOverlay {
  bool visible = true;
  CameraCorner corner = CameraCorner::BottomRight;
  float size = 0.28F;
  CameraShape shape = CameraShape::Circle;
  bool mirror = true;
  double offset = 0.0;
};

// What of a take's project a scene is built from.
struct SceneProject {
  uint32_t source_width = 0;
  uint32_t source_height = 0;
  std::vector<InputEvent> events;  // in time order
  std::vector<TextAnnotation> texts;
  std::vector<ArrowAnnotation> arrows;
  std::vector<HighlightBox> highlights;
  std::vector<StrokeAnnotation> strokes;
  bool show_clicks = false;
  bool show_keys = false;
  std::vector<KeyTap> key_taps;
  std::optional<CropRect> crop;
  FrameStyle frame;
  Aspect aspect = Aspect::Original;
  std::optional<CursorStyle> cursor;
  bool motion_blur = true;
  std::optional<CameraOverlay> camera;
  std::vector<Caption> captions;
  CaptionStyle caption_style;
  bool spotlight = false;
};

}  // namespace mirel_render
