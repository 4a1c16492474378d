// The recorded pointer at any time: the position, and a lagging, softened one for the spotlight.
#pragma once

#include <optional>
#include <span>

#include "mirel_project/input_event.h"
#include "mirel_render/scene.h"

namespace mirel_render {

// Events are in time order. Every event but a key press carries a position.

// The pointer at time x: where the last event at or before x put it (the first event's place before
// it); none only when no event carries a position.
std::optional<Vec2> pointer_at(std::span<const mirel_project::InputEvent> events, double x);

// Mean of 18 lagged samples weighted exp(-lag / 0.15), each softened over smoothing seconds.
std::optional<Vec2> trailing_pointer(std::span<const mirel_project::InputEvent> events, double x, double smoothing);

// The mean of pointer_at at t + k x smoothing / 2 (k = -4..4), weighted exp(-k^2 / 8).
std::optional<Vec2> smoothed_pointer(std::span<const mirel_project::InputEvent> events, double t, double smoothing);

}  // namespace mirel_render
