// Wrappers of the export commands.

#include "groups.h"
#include "mirel_desktop/args.h"
#include "tarno_lib/ai/tutorial.h"
#include "tarno_lib/export/engine_exports.h"
#include "tarno_lib/export/engine_pictures.h"

namespace tarno_lib::commands {
namespace {

using mirel_desktop::JsonText;
using mirel_platform::Result;

// The page offers 8 to 60; outside 1 to 240 a frame count or a frame time makes no sense.
constexpr uint32_t kMaxFps = 240;

struct fps {
  static uint32_t read(Reader& in) {
    const uint32_t value = in.integer("fps");
    if (!in.failed() && (value < 1 || value > kMaxFps))
      in.refuse(mirel_desktop::argument_error(
          in.command(), "fps", fmt::format("invalid value: integer `{}`, expected 1 to {}", value, kMaxFps)));
    return value;
  }
};

// The path, frame rate, width and quality that both video exports read first.
template <class Args>
Args export_args(Reader& in) {
  Args args;
  args.path = in.text("path");
  args.fps = fps::read(in);
  args.width = in.optional_integer("width");
  args.quality = in.small_integer("quality");
  return args;
}

struct mp4_args {
  static mp4::Mp4ExportArgs read(Reader& in) {
    auto args = export_args<mp4::Mp4ExportArgs>(in);
    args.audio = in.optional_flag("audio").value_or(true);
    args.codec = in.optional_text("codec");
    args.bitrate_mbps = in.optional_integer("bitrateMbps");
    return args;
  }
};

struct gif_args {
  static exports::GifExportArgs read(Reader& in) { return export_args<exports::GifExportArgs>(in); }
};

struct tutorial_args {
  static ai::TutorialArgs read(Reader& in) {
    ai::TutorialArgs args;
    args.dir = in.text("dir");
    args.title = in.text("title");
    args.target_lang = in.optional_text("targetLang");
    return args;
  }
};

// "export-progress" {done, total} to every page.
std::function<void(uint32_t, uint32_t)> export_progress(mirel_desktop::AppHandle* app) {
  return [app](uint32_t done, uint32_t total) {
    if (app != nullptr) app->emit("export-progress", {{"done", done}, {"total", total}});
  };
}

Result<JsonText> export_mp4(EngineCore& core, const mp4::Mp4ExportArgs& args, mirel_desktop::AppHandle* app) {
  return json_text(as_save(args.path, exports::export_mp4(core, args, export_progress(app))), mp4::result_json);
}

mirel_platform::Status export_gif(EngineCore& core, const exports::GifExportArgs& args, mirel_desktop::AppHandle* app) {
  return as_save(args.path, exports::export_gif(core, args, export_progress(app)));
}

// The figures and the request block: the job pool's work.
Result<JsonText> export_tutorial(EngineCore& core, const ai::TutorialArgs& args, const ai::AiConfig& config) {
  return json_text(as_save(args.dir, ai::export_tutorial(core, config, args)), ai::result_json);
}

void cancel_export(EngineCore& core) { core.export_cancel.exchange(true, std::memory_order_seq_cst); }

// An empty path places a drop whose file list is empty.
mirel_platform::Status copy_export_to_clipboard(const std::string& path, mirel_desktop::AppHandle* app) {
  if (!app) return mirel_platform::fail_text("OSError(5): no clipboard");
  std::vector<std::string> paths;
  if (!path.empty()) paths.push_back(path);
  return app->set_clipboard_files(paths);
}

}  // namespace

std::span<const GroupEntry> export_commands() {
  using namespace arg;
  static constexpr GroupEntry kTable[] = {
      {"export_mp4", edit_on_job_pool<export_mp4, mp4_args, app>},
      {"export_gif", edit_on_job_pool<export_gif, gif_args, app>},
      {"estimate_gif",
       edit_on_job_pool<on_core(exports::estimate_gif), fps, optional_integer<"width">, small_integer<"quality">>},
      {"cancel_export", edit<cancel_export>},
      {"thumbnails", edit_on_job_pool<on_core(exports::thumbnails), integer<"count">, integer<"width">>},
      {"screenshot", edit_on_job_pool<on_core(exports::screenshot)>},
      {"export_tutorial", edit_on_job_pool<export_tutorial, tutorial_args, ai_settings>},
      {"copy_export_to_clipboard", without_engine<copy_export_to_clipboard, text<"path">, app>},
  };
  return kTable;
}

}  // namespace tarno_lib::commands
