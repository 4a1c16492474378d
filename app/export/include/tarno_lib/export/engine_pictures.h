#pragma once
// The GIF export, its size estimate and the stills over the running engine.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mirel_capture/capture_target.h"
#include "mirel_platform/result.h"
#include "tarno_lib/export/gif_export.h"
#include "tarno_lib/export/stills.h"

namespace tarno_lib {
class EngineCore;
}

namespace tarno_lib::exports {

mirel_platform::Status export_gif(EngineCore& core, const GifExportArgs& args, const GifProgress& progress);

mirel_platform::Result<uint64_t> estimate_gif(EngineCore& core, uint32_t fps, std::optional<uint32_t> width,
                                              uint8_t quality);

mirel_platform::Result<std::vector<std::string>> thumbnails(EngineCore& core, uint32_t count, uint32_t width);

mirel_platform::Result<std::vector<uint8_t>> render_frame_png(EngineCore& core, double t);

// The chosen window, else the chosen display by name, else the primary display; each setting read
// under its own lock, one after the other.
mirel_capture::CaptureTarget screenshot_target(EngineCore& core);

// A still of screenshot_target as a PNG data URL.
mirel_platform::Result<std::string> screenshot(EngineCore& core);

}  // namespace tarno_lib::exports
