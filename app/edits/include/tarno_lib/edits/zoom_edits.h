#pragma once
// Edits of a take's zoom segments on its project. Segments are addressed by their position in the
// list, which is kept sorted by start. A refused edit leaves the project exactly as it was; the
// caller rebuilds the camera path after every change.

#include <cstddef>
#include <optional>

#include "mirel_platform/result.h"
#include "mirel_project/project.h"
#include "mirel_zoom/edit.h"

namespace tarno_lib::edits {

// A segment of up to 2 s at `t`, fitted into the free room there: "no room for a zoom segment
// here" when it is under 0.2 s. Without an amount, the config's when above 1.05, else 1.8.
mirel_platform::Status add_zoom(mirel_project::Project& project, double t, const mirel_project::ZoomMode& mode,
                                std::optional<double> amount);
// Moves segment `index` within its neighbours (the last within the take), amount in [1.1, 4].
mirel_platform::Status update_zoom(mirel_project::Project& project, size_t index, double start, double end,
                                   double amount);
// A Manual focus is clamped to [0, 1] on each axis.
mirel_platform::Status set_zoom_focus(mirel_project::Project& project, size_t index, mirel_project::ZoomMode focus);
mirel_platform::Status set_zoom_style(mirel_project::Project& project, size_t index, mirel_project::ZoomStyle style);
mirel_platform::Status delete_zoom(mirel_project::Project& project, size_t index);

// Replaces every segment with the automatic plan at the amount clamped to [1.2, 4], with zooms on
// clicks switched on; both stay in the project's zoom configuration.
void plan_zoom_auto(mirel_project::Project& project, double amount);
// The same over the project's events as `gathered` holds them.
void plan_zoom_auto(mirel_project::Project& project, const mirel_zoom::edit::PlanEvents& gathered, double amount);

}  // namespace tarno_lib::edits
