#pragma once
// Annotations drawn over the output: points and rectangles are fractions of the output frame,
// thickness and font size fractions of its height. Ids share one u32 space over the four lists.

#include <cstdint>
#include <string>
#include <vector>

#include "mirel_project/json_form.h"
#include "mirel_project/style.h"

namespace mirel_project {

enum class ArrowStyle { Arrow, Line, DoubleArrow };
enum class HighlightShape { Rect, Ellipse, Mask, Spotlight };
enum class MaskStyle { Black, Pixelate, Blur };

template <>
inline constexpr auto json_names<ArrowStyle> = names_of("Arrow", "Line", "DoubleArrow");
template <>
inline constexpr auto json_names<HighlightShape> = names_of("Rect", "Ellipse", "Mask", "Spotlight");
template <>
inline constexpr auto json_names<MaskStyle> = names_of("Black", "Pixelate", "Blur");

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
template <>
inline constexpr auto json_form<TextAnnotation> = record_form<TextAnnotation>(
    "TextAnnotation", required_key("id", &TextAnnotation::id), required_key("text", &TextAnnotation::text),
    required_key("pos", &TextAnnotation::pos), required_key("font_size", &TextAnnotation::font_size),
    required_key("color", &TextAnnotation::color), optional_key("bold", &TextAnnotation::bold),
    optional_key("italic", &TextAnnotation::italic), optional_key("background", &TextAnnotation::background),
    optional_key("font", &TextAnnotation::font), required_key("range", &TextAnnotation::range));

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
template <>
inline constexpr auto json_form<ArrowAnnotation> = record_form<ArrowAnnotation>(
    "ArrowAnnotation", required_key("id", &ArrowAnnotation::id), required_key("from", &ArrowAnnotation::from),
    required_key("to", &ArrowAnnotation::to), required_key("color", &ArrowAnnotation::color),
    required_key("thickness", &ArrowAnnotation::thickness), optional_key("style", &ArrowAnnotation::style),
    required_key("range", &ArrowAnnotation::range));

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
template <>
inline constexpr auto json_form<HighlightBox> = record_form<HighlightBox>(
    "HighlightBox", required_key("id", &HighlightBox::id), required_key("rect", &HighlightBox::rect),
    required_key("color", &HighlightBox::color), required_key("thickness", &HighlightBox::thickness),
    required_key("filled", &HighlightBox::filled), optional_key("shape", &HighlightBox::shape),
    optional_key("mask_style", &HighlightBox::mask_style), required_key("range", &HighlightBox::range));

struct StrokeAnnotation {
  std::uint32_t id = 0;
  std::vector<Point> points;
  Color color;
  float thickness = 0.0f;
  TimeRange range;
  bool operator==(const StrokeAnnotation&) const = default;
};
template <>
inline constexpr auto json_form<StrokeAnnotation> = record_form<StrokeAnnotation>(
    "StrokeAnnotation", required_key("id", &StrokeAnnotation::id), required_key("points", &StrokeAnnotation::points),
    required_key("color", &StrokeAnnotation::color), required_key("thickness", &StrokeAnnotation::thickness),
    required_key("range", &StrokeAnnotation::range));

}  // namespace mirel_project
