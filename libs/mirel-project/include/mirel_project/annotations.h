#pragma once
// Annotations drawn over the output: points and rectangles are fractions of the output frame,
// thickness and font size fractions of its height. Ids share one u32 space over the four lists.

#include <cstdint>
#include <string>
#include <vector>

#include "mirel_project/style.h"

namespace mirel_project {

enum class ArrowStyle { Arrow, Line, DoubleArrow };
enum class HighlightShape { Rect, Ellipse, Mask, Spotlight };
enum class MaskStyle { Black, Pixelate, Blur };

struct TextAnnotation {
  std::uint32_t id = 0;
  std::string text;
  Point pos;
  float font_size = 0.0f;
  Color color;
  bool bold = false;
  bool italic = false;
  bool background = false;
  std::string font;
  TimeRange range;
  bool operator==(const TextAnnotation&) const = default;
};

struct ArrowAnnotation {
  std::uint32_t id = 0;
  Point from;
  Point to;
  Color color;
  float thickness = 0.0f;
  ArrowStyle style = ArrowStyle::Arrow;
  TimeRange range;
  bool operator==(const ArrowAnnotation&) const = default;
};

struct HighlightBox {
  std::uint32_t id = 0;
  Rect rect;
  Color color;
  float thickness = 0.0f;
  bool filled = false;
  HighlightShape shape = HighlightShape::Rect;
  MaskStyle mask_style = MaskStyle::Black;
  TimeRange range;
  bool operator==(const HighlightBox&) const = default;
};

struct StrokeAnnotation {
  std::uint32_t id = 0;
  std::vector<Point> points;
  Color color;
  float thickness = 0.0f;
  TimeRange range;
  bool operator==(const StrokeAnnotation&) const = default;
};

}  // namespace mirel_project
