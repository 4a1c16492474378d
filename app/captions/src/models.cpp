#include "tarno_lib/captions/models.h"

#include <nlohmann/json.hpp>

#include "mirel_captions/cpu.h"
#include "mirel_desktop/app_handle.h"
#include "mirel_platform/try.h"

namespace tarno_lib::captions {

using mirel_captions::whisper::WhisperModel;
using mirel_platform::Result;

const ModelSource& model_source(mirel_desktop::AppHandle& app) {
  static const ModelSource deployed;
  if (auto managed = app.state().get<ModelSource>()) return *managed;
  return deployed;
}

Result<std::filesystem::path> models_dir(mirel_desktop::AppHandle& app) {
  auto base = app.local_data_dir();
  if (!base) return mirel_platform::fail_with("no app data folder: ", base.error());
  return *base / "models";
}

Result<std::filesystem::path> model_path(mirel_desktop::AppHandle& app, const WhisperModel& model) {
  auto dir = TRY(models_dir(app));
  return dir / model.file;
}

bool model_ready(const WhisperModel& model, const std::filesystem::path& path) {
  return mirel_captions::whisper::deployed(model) && mirel_captions::whisper::model_present(path);
}

Result<std::string> captions_models(mirel_desktop::AppHandle& app) {
  auto dir = TRY(models_dir(app));
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const WhisperModel& model : model_source(app).catalogue->models()) {
    list.push_back({{"id", model.id}, {"bytes", model.bytes}, {"ready", model_ready(model, dir / model.file)}});
  }
  return list.dump();
}

Result<std::string> captions_status(mirel_desktop::AppHandle& app, const std::optional<std::string>& model_id) {
  auto dir = TRY(models_dir(app));
  const WhisperModel& model = model_source(app).catalogue->model_or_default(model_id);
  const nlohmann::ordered_json status{{"supported", mirel_captions::whisper::cpu_supported()},
                                      {"model_ready", model_ready(model, dir / model.file)},
                                      {"model_bytes", model.bytes}};
  return status.dump();
}

void emit_captions_progress(mirel_desktop::AppHandle& app, std::string_view step, uint64_t done, uint64_t total) {
  app.emit("captions-progress", nlohmann::ordered_json{{"step", step}, {"done", done}, {"total", total}});
}

}  // namespace tarno_lib::captions
