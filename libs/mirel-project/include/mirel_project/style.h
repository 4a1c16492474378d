#pragma once
// Small records shared by the whole project document: points, colours, rectangles, time ranges,
// the frame style with its backdrop and shadow, the zoom tuning and the caption style.

#include <string>
#include <variant>

#include "mirel_platform/geometry.h"
#include "mirel_project/json_form.h"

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
template <>
inline constexpr auto json_form<Color> = record_form<Color>("Color", required_key("r", &Color::r),
                                                            required_key("g", &Color::g), required_key("b", &Color::b),
                                                            required_key("a", &Color::a));

using Rect = mirel_platform::Rect<double>;
template <>
inline constexpr auto json_form<Rect> = record_form<Rect>("Rect", required_key("x", &Rect::x),
                                                          required_key("y", &Rect::y), required_key("w", &Rect::w),
                                                          required_key("h", &Rect::h));

// Seconds on the source timeline; an item is shown while start <= t < end.
struct TimeRange {
  double start = 0.0;
  double end = 0.0;
  double fade_in = 0.0;
  double fade_out = 0.0;
  bool operator==(const TimeRange&) const = default;
};
template <>
inline constexpr auto json_form<TimeRange> = record_form<TimeRange>("TimeRange",
                                                                    required_key("start", &TimeRange::start),
                                                                    required_key("end", &TimeRange::end),
                                                                    required_key("fade_in", &TimeRange::fade_in),
                                                                    required_key("fade_out", &TimeRange::fade_out));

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
template <>
inline constexpr auto json_variant<Background> = variant_form(&Background::value, "Solid", "Gradient", "Image", "Blur");
template <>
inline constexpr auto json_form<Background::Solid> =
    record_form<Background::Solid>("Solid", newtype_of(&Background::Solid::color));
template <>
inline constexpr auto json_form<Background::Gradient> = record_form<Background::Gradient>(
    "Gradient", required_key("from", &Background::Gradient::from), required_key("to", &Background::Gradient::to),
    required_key("angle_deg", &Background::Gradient::angle_deg));
template <>
inline constexpr auto json_form<Background::Image> =
    record_form<Background::Image>("Image", required_key("path", &Background::Image::path));
template <>
inline constexpr auto json_form<Background::Blur> =
    record_form<Background::Blur>("Blur", required_key("radius", &Background::Blur::radius));

struct Shadow {
  Point offset;
  double blur = 0.0;
  Color color;
  double strength = 0.0;
  bool operator==(const Shadow&) const = default;
};
template <>
inline constexpr auto json_form<Shadow> = record_form<Shadow>("Shadow", required_key("offset", &Shadow::offset),
                                                              required_key("blur", &Shadow::blur),
                                                              required_key("color", &Shadow::color),
                                                              required_key("strength", &Shadow::strength));

struct FrameStyle {
  Background background;
  double padding = 0.0;
  double corner_radius = 0.0;
  Shadow shadow;
  bool operator==(const FrameStyle&) const = default;
};
template <>
inline constexpr auto json_form<FrameStyle> = record_form<FrameStyle>(
    "FrameStyle", required_key("background", &FrameStyle::background), required_key("padding", &FrameStyle::padding),
    required_key("corner_radius", &FrameStyle::corner_radius), required_key("shadow", &FrameStyle::shadow));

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
template <>
inline constexpr auto json_form<ZoomConfig> = record_form<ZoomConfig>(
    "ZoomConfig", optional_key("amount", &ZoomConfig::amount), optional_key("hl_zoom", &ZoomConfig::hl_zoom),
    optional_key("hl_pan", &ZoomConfig::hl_pan), optional_key("hl_cursor", &ZoomConfig::hl_cursor),
    optional_key("hold", &ZoomConfig::hold), optional_key("pre_roll", &ZoomConfig::pre_roll),
    optional_key("merge_gap", &ZoomConfig::merge_gap), optional_key("merge_radius", &ZoomConfig::merge_radius),
    optional_key("dead_zone", &ZoomConfig::dead_zone), optional_key("edge_snap_ratio", &ZoomConfig::edge_snap_ratio),
    optional_key("min_rezoom_interval", &ZoomConfig::min_rezoom_interval),
    optional_key("auto_zoom_on_click", &ZoomConfig::auto_zoom_on_click));

enum class CaptionPosition { bottom, top };
template <>
inline constexpr auto json_names<CaptionPosition> = names_of("bottom", "top");

struct CaptionStyle {
  bool visible = true;
  float size = 0.045f;
  CaptionPosition position = CaptionPosition::bottom;
  bool show_translation = false;
  bool operator==(const CaptionStyle&) const = default;
};
template <>
inline constexpr auto json_form<CaptionStyle> = record_form<CaptionStyle>(
    "CaptionStyle", optional_key("visible", &CaptionStyle::visible), optional_key("size", &CaptionStyle::size),
    optional_key("position", &CaptionStyle::position),
    optional_key("show_translation", &CaptionStyle::show_translation));

}  // namespace mirel_project
