#pragma once
// Zoom segments: a range of the source timeline during which the view is magnified.

#include <variant>

#include "mirel_project/json_form.h"
#include "mirel_project/style.h"

namespace mirel_project {

// The alternatives of ZoomMode, declared outside it so that its variant is default-constructible
// where the record is declared; use them as ZoomMode::<name>.
namespace zoom_mode {

// The focus follows the smoothed pointer.
struct Auto {
  bool operator==(const Auto&) const = default;
};
// A fixed focus, normalised to the captured area.
struct Manual {
  Point pos;
  bool operator==(const Manual&) const = default;
};
}  // namespace zoom_mode

struct ZoomMode {
  using Auto = zoom_mode::Auto;
  using Manual = zoom_mode::Manual;
  std::variant<Auto, Manual> value;
  bool operator==(const ZoomMode&) const = default;
};
template <>
inline constexpr auto json_variant<ZoomMode> = variant_form(&ZoomMode::value, "Auto", "Manual");
template <>
inline constexpr auto json_form<ZoomMode::Auto> = record_form<ZoomMode::Auto>("Auto");
template <>
inline constexpr auto json_form<ZoomMode::Manual> =
    record_form<ZoomMode::Manual>("Manual", required_key("pos", &ZoomMode::Manual::pos));

enum class ZoomStyle { Smooth, Snappy, Slow };
template <>
inline constexpr auto json_names<ZoomStyle> = names_of("Smooth", "Snappy", "Slow");

// The factor on the camera's zoom and pan half-lives while a segment of this style is active.
double zoom_style_factor(ZoomStyle style);

struct ZoomKeyframe {
  double start = 0.0;
  double end = 0.0;
  double amount = 0.0;
  ZoomMode mode;
  double edge_snap_ratio = 0.0;
  ZoomStyle style = ZoomStyle::Smooth;
  bool operator==(const ZoomKeyframe&) const = default;
};
template <>
inline constexpr auto json_form<ZoomKeyframe> = record_form<ZoomKeyframe>(
    "ZoomKeyframe", required_key("start", &ZoomKeyframe::start), required_key("end", &ZoomKeyframe::end),
    required_key("amount", &ZoomKeyframe::amount), required_key("mode", &ZoomKeyframe::mode),
    required_key("edge_snap_ratio", &ZoomKeyframe::edge_snap_ratio), optional_key("style", &ZoomKeyframe::style));

}  // namespace mirel_project
