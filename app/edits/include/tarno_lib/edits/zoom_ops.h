#pragma once
// The engine's edits of the open take's zoom segments. Each runs in the edit frame (edit_frame.h),
// rebuilds the camera path and answers the whole segment list; without a take "#no-recording".

#include <cstddef>
#include <optional>
#include <vector>

#include "mirel_platform/result.h"
#include "mirel_project/zoom.h"
#include "tarno_lib/engine/engine_core.h"

namespace tarno_lib::edits {

using ZoomList = std::vector<mirel_project::ZoomKeyframe>;

mirel_platform::Result<ZoomList> add_zoom(EngineCore& core, double t, const mirel_project::ZoomMode& mode,
                                          std::optional<double> amount);
mirel_platform::Result<ZoomList> update_zoom(EngineCore& core, size_t index, double start, double end, double amount);
mirel_platform::Result<ZoomList> set_zoom_focus(EngineCore& core, size_t index, const mirel_project::ZoomMode& focus);
mirel_platform::Result<ZoomList> set_zoom_style(EngineCore& core, size_t index, mirel_project::ZoomStyle style);
mirel_platform::Result<ZoomList> delete_zoom(EngineCore& core, size_t index);
mirel_platform::Result<ZoomList> plan_zoom_auto(EngineCore& core, double amount);

}  // namespace tarno_lib::edits
