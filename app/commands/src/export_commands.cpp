// Wrappers of the export commands.

#include "groups.h"
#include "mirel_desktop/args.h"
#include "tarno_lib/ai/tutorial.h"
#include "tarno_lib/export/engine_exports.h"
#include "tarno_lib/export/engine_pictures.h"

namespace tarno_lib::commands {
namespace {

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

void export_mp4(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  mp4::Mp4ExportArgs args;
  args.path = in.text("path");
  args.fps = fps::read(in);
  args.width = in.optional_integer("width");
  args.quality = in.small_integer("quality");
  args.audio = in.optional_flag("audio").value_or(true);
  args.codec = in.optional_text("codec");
  args.bitrate_mbps = in.optional_integer("bitrateMbps");
  auto core = in.guard(engine);
  if (!core) return;
  auto runtime = runtime_of(call);
  if (!runtime) return call.resolver.reject(state_not_managed_text("runtime", call.command));
  runtime->spawn_blocking([core, args, call = std::move(call)]() mutable {
    mirel_desktop::AppHandle* app = call.app;
    auto result = exports::export_mp4(*core, args, [app](uint32_t done, uint32_t total) {
      if (app != nullptr) app->emit("export-progress", {{"done", done}, {"total", total}});
    });
    answer(call, json_text(as_save(args.path, std::move(result)), mp4::result_json));
  });
}

void export_gif(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  exports::GifExportArgs args;
  args.path = in.text("path");
  args.fps = fps::read(in);
  args.width = in.optional_integer("width");
  args.quality = in.small_integer("quality");
  auto core = in.guard(engine);
  if (!core) return;
  on_job_pool(std::move(call), [core, args](Invoke& call) {
    mirel_desktop::AppHandle* app = call.app;
    answer(call, as_save(args.path, exports::export_gif(*core, args, [app](uint32_t done, uint32_t total) {
                           if (app != nullptr) app->emit("export-progress", {{"done", done}, {"total", total}});
                         })));
  });
}

// The figures and the request block: the job pool's work.
void export_tutorial(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  ai::TutorialArgs args;
  args.dir = in.text("dir");
  args.title = in.text("title");
  args.target_lang = in.optional_text("targetLang");
  auto config = ai_config(in);
  auto core = in.guard(engine);
  if (!core) return;
  on_job_pool(std::move(call), [core, config = std::move(*config), args](Invoke& call) {
    answer(call, json_text(as_save(args.dir, ai::export_tutorial(*core, config, args)), ai::result_json));
  });
}

void cancel_export(EngineCore& core) { core.export_cancel.exchange(true, std::memory_order_seq_cst); }

void copy_export_to_clipboard(Invoke&& call) {
  Reader in(call);
  auto path = in.text("path");
  if (in.answer_failure()) return;
  if (!call.app) return call.resolver.reject("OSError(5): no clipboard");
  // An empty path places a drop whose file list is empty.
  std::vector<std::string> paths;
  if (!path.empty()) paths.push_back(path);
  answer(call, call.app->set_clipboard_files(paths));
}

}  // namespace

std::span<const GroupEntry> export_commands() {
  using namespace arg;
  static constexpr GroupEntry kTable[] = {
      {"export_mp4", export_mp4},
      {"export_gif", export_gif},
      {"estimate_gif",
       edit_on_job_pool<on_core(exports::estimate_gif), fps, optional_integer<"width">, small_integer<"quality">>},
      {"cancel_export", edit<cancel_export>},
      {"thumbnails", edit_on_job_pool<on_core(exports::thumbnails), integer<"count">, integer<"width">>},
      {"screenshot", edit_on_job_pool<on_core(exports::screenshot)>},
      {"export_tutorial", export_tutorial},
      {"copy_export_to_clipboard", copy_export_to_clipboard},
  };
  return kTable;
}

}  // namespace tarno_lib::commands
