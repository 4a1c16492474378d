#pragma once
// Small records shared by the whole project document: points, colours, rectangles, time ranges,
// the frame style with its backdrop and shadow, the zoom tuning and the caption style.

#include <string>
#include <variant>

#include "mirel_platform/geometry.h"

namespace mirel_project {

// A pair of f64; in JSON always an array of exactly two numbers.
using Point = mirel_platform::Point<double>;

// Components from 0 to 1; for an annotation `a` is its opacity.
struct Color {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 0.0f;
  bool operator==(const Color&) const = default;
};

using Rect = mirel_platform::Rect<double>;

// Seconds on the source timeline; an item is shown while start <= t < end.
struct TimeRange {
  double start = 0.0;
  double end = 0.0;
  double fade_in = 0.0;
  double fade_out = 0.0;
  bool operator==(const TimeRange&) const = default;
};

// The alternatives of Background, declared outside it so that its variant is default-constructible
// where the record is declared; use them as Background::<name>.
namespace background {

struct Solid {
  Color color;
  bool operator==(const Solid&) const = default;
};
struct Gradient {
  Color from;
  Color to;
  double angle_deg = 0.0;
  bool operator==(const Gradient&) const = default;
};
struct Image {
  std::string path;
  bool operator==(const Image&) const = default;
};
struct Blur {
  double radius = 0.0;
  bool operator==(const Blur&) const = default;
};
}  // namespace background

struct Background {
  using Solid = background::Solid;
  using Gradient = background::Gradient;
  using Image = background::Image;
  using Blur = background::Blur;
  std::variant<Solid, Gradient, Image, Blur> value;
  bool operator==(const Background&) const = default;
};

struct Shadow {
  Point offset;
  double blur = 0.0;
  Color color;
  double strength = 0.0;
  bool operator==(const Shadow&) const = default;
};

struct FrameStyle {
  Background background;
  double padding = 0.0;
  double corner_radius = 0.0;
  Shadow shadow;
  bool operator==(const FrameStyle&) const = default;
};

// Tuning of the automatic zoom plan and of the camera path; every key is optional in JSON.
struct ZoomConfig {
  double amount = 1.8;
  double hl_zoom = 0.3;
  double hl_pan = 0.22;
  double hl_cursor = 0.12;
  double hold = 1.8;
  double pre_roll = 0.3;
  double merge_gap = 0.8;
  double merge_radius = 0.15;
  double dead_zone = 0.1;
  double edge_snap_ratio = 0.25;
  double min_rezoom_interval = 1.0;
  bool auto_zoom_on_click = false;
  bool operator==(const ZoomConfig&) const = default;
};

enum class CaptionPosition { bottom, top };

struct CaptionStyle {
  bool visible = true;
  float size = 0.045f;
  CaptionPosition position = CaptionPosition::bottom;
  bool show_translation = false;
  bool operator==(const CaptionStyle&) const = default;
};

}  // namespace mirel_project
