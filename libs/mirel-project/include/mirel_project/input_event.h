#pragma once
// Recorded pointer and keyboard events of a take. `t` is seconds on the source timeline; `pos`
// is normalised to the captured area (not clamped, except for a zoom mark).

#include <optional>
#include <variant>

#include "mirel_project/json_form.h"
#include "mirel_project/style.h"

namespace mirel_project {

enum class MouseButton { Left, Right, Middle, Other };
template <>
inline constexpr auto json_names<MouseButton> = names_of("Left", "Right", "Middle", "Other");

// The alternatives of InputEvent, declared outside it so that its variant is default-constructible
// where the record is declared; use them as InputEvent::<name>.
namespace input_event {

struct Move {
  double t = 0.0;
  Point pos;
  bool operator==(const Move&) const = default;
};
struct Click {
  double t = 0.0;
  Point pos;
  MouseButton button = MouseButton::Left;
  bool operator==(const Click&) const = default;
};
struct Scroll {
  double t = 0.0;
  Point pos;
  double delta = 0.0;
  bool operator==(const Scroll&) const = default;
};
struct DragStart {
  double t = 0.0;
  Point pos;
  bool operator==(const DragStart&) const = default;
};
struct DragEnd {
  double t = 0.0;
  Point pos;
  bool operator==(const DragEnd&) const = default;
};
struct KeyType {
  double t = 0.0;
  bool operator==(const KeyType&) const = default;
};
struct ZoomMark {
  double t = 0.0;
  Point pos;
  bool operator==(const ZoomMark&) const = default;
};
}  // namespace input_event

struct InputEvent {
  using Move = input_event::Move;
  using Click = input_event::Click;
  using Scroll = input_event::Scroll;
  using DragStart = input_event::DragStart;
  using DragEnd = input_event::DragEnd;
  using KeyType = input_event::KeyType;
  using ZoomMark = input_event::ZoomMark;
  std::variant<Move, Click, Scroll, DragStart, DragEnd, KeyType, ZoomMark> value;
  bool operator==(const InputEvent&) const = default;

  double t() const {
    return std::visit([](const auto& e) { return e.t; }, value);
  }
  // Every event but a key press carries a position.
  std::optional<Point> pos() const {
    if (std::holds_alternative<KeyType>(value)) return std::nullopt;
    return std::visit(
        [](const auto& e) -> Point {
          if constexpr (requires { e.pos; })
            return e.pos;
          else
            return {};
        },
        value);
  }
};

template <>
inline constexpr auto json_variant<InputEvent> = variant_form(&InputEvent::value, "Move", "Click", "Scroll",
                                                              "DragStart", "DragEnd", "KeyType", "ZoomMark");
template <>
inline constexpr auto json_form<InputEvent::Move> = record_form<InputEvent::Move>(
    "Move", required_key("t", &InputEvent::Move::t), required_key("pos", &InputEvent::Move::pos));
template <>
inline constexpr auto json_form<InputEvent::Click> = record_form<InputEvent::Click>(
    "Click", required_key("t", &InputEvent::Click::t), required_key("pos", &InputEvent::Click::pos),
    required_key("button", &InputEvent::Click::button));
template <>
inline constexpr auto json_form<InputEvent::Scroll> = record_form<InputEvent::Scroll>(
    "Scroll", required_key("t", &InputEvent::Scroll::t), required_key("pos", &InputEvent::Scroll::pos),
    required_key("delta", &InputEvent::Scroll::delta));
template <>
inline constexpr auto json_form<InputEvent::DragStart> = record_form<InputEvent::DragStart>(
    "DragStart", required_key("t", &InputEvent::DragStart::t), required_key("pos", &InputEvent::DragStart::pos));
template <>
inline constexpr auto json_form<InputEvent::DragEnd> = record_form<InputEvent::DragEnd>(
    "DragEnd", required_key("t", &InputEvent::DragEnd::t), required_key("pos", &InputEvent::DragEnd::pos));
template <>
inline constexpr auto json_form<InputEvent::KeyType> =
    record_form<InputEvent::KeyType>("KeyType", required_key("t", &InputEvent::KeyType::t));
template <>
inline constexpr auto json_form<InputEvent::ZoomMark> = record_form<InputEvent::ZoomMark>(
    "ZoomMark", required_key("t", &InputEvent::ZoomMark::t), required_key("pos", &InputEvent::ZoomMark::pos));

}  // namespace mirel_project
