#include "tarno_lib/export/engine_pictures.h"

#include "tarno_lib/engine/engine_core.h"
#include "tarno_lib/export/engine_exports.h"

namespace tarno_lib::exports {

using mirel_platform::Result;

mirel_platform::Status export_gif(EngineCore& core, const GifExportArgs& args, const GifProgress& progress) {
  EngineRenderHost host(core);
  return export_gif(host, args, progress);
}

Result<uint64_t> estimate_gif(EngineCore& core, uint32_t fps, std::optional<uint32_t> width, uint8_t quality) {
  EngineRenderHost host(core);
  return estimate_gif(host, fps, width, quality);
}

Result<std::vector<std::string>> thumbnails(EngineCore& core, uint32_t count, uint32_t width) {
  EngineRenderHost host(core);
  return thumbnails(host, count, width);
}

Result<std::vector<uint8_t>> render_frame_png(EngineCore& core, double t) {
  EngineRenderHost host(core);
  return render_frame_png(host, t);
}

mirel_capture::CaptureTarget screenshot_target(EngineCore& core) {
  if (const auto window = core.window.get()) return mirel_capture::WindowHandle{static_cast<int64_t>(window->hwnd)};
  if (const auto monitor = core.monitor.get(); monitor && !monitor->name.empty()) {
    return mirel_capture::NamedDisplay{monitor->name};
  }
  return mirel_capture::PrimaryDisplay{};
}

Result<std::string> screenshot(EngineCore& core) { return screenshot(screenshot_target(core)); }

}  // namespace tarno_lib::exports
