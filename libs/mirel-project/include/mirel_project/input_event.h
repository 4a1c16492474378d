#pragma once
// Recorded pointer and keyboard events of a take. `t` is seconds on the source timeline; `pos`
// is normalised to the captured area (not clamped, except for a zoom mark).

#include <optional>
#include <variant>

#include "mirel_project/style.h"

namespace mirel_project {

enum class MouseButton { Left, Right, Middle, Other };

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

}  // namespace mirel_project
