#pragma once
// Crop normalisation and the named backdrop presets.

#include <optional>
#include <string_view>

#include "mirel_project/project.h"

namespace mirel_project {

// w and h clamped to [0.05, 1], then x to [0, 1 - w] and y to [0, 1 - h]; a crop that shows the
// whole area (origin within 0.001 of the corner, w and h at least 0.999) is none.
std::optional<CropRect> normalize_crop(const CropRect& crop);

// The backdrop of a named preset ("graphite" ... "paper", "solid", "blur"), or none.
std::optional<Background> background_for_preset(std::string_view name);

// The first preset, in table order, whose backdrop equals `background` exactly.
std::optional<std::string_view> match_background_preset(const Background& background);

}  // namespace mirel_project
