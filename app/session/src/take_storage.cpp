#include "tarno_lib/session/take_storage.h"

#include <nlohmann/json.hpp>

#include "mirel_platform/atomic_file.h"
#include "mirel_project/project_file.h"
#include "mirel_zoom/edit.h"
#include "tarno_lib/frame_store/frame_store.h"

namespace tarno_lib::session {

std::string summary_json(const RecordingSummary& summary) {
  nlohmann::ordered_json object;
  object["duration"] = summary.duration;
  object["frames"] = summary.frames;
  object["zooms"] = summary.zooms;
  object["warning"] = summary.warning ? nlohmann::ordered_json(*summary.warning) : nlohmann::ordered_json(nullptr);
  return object.dump();
}

RecordingSummary install_take(EngineCore& core, LoadedTake loaded) {
  RecordingSummary summary{.duration = loaded.project.source.duration,
                           .frames = loaded.frames ? loaded.frames->size() : 0,
                           .zooms = loaded.project.zooms.size()};
  Take take;
  take.camera_path = mirel_zoom::edit::plan_project_camera_path(loaded.project);
  take.project = std::move(loaded.project);
  take.frames = std::move(loaded.frames);
  take.start_tick = loaded.start_tick;
  core.take.install(std::move(take), [&] { core.take_dir.set(std::move(loaded.folder)); });
  return summary;
}

mirel_platform::Status persist_edits(EngineCore& core) {
  std::string text;
  std::optional<std::filesystem::path> folder;
  {
    auto locked = core.take.lock();
    const Take* take = locked.take();
    if (!take) return mirel_platform::fail_text(kNoRecording);
    text = mirel_project::save_project(take->project);
    folder = core.take_dir.get();
  }
  if (!folder) return mirel_platform::fail_text(kNoRecording);
  if (auto written = mirel_platform::write_file_atomic(*folder / "project.json", text, "json.tmp"); !written)
    return mirel_platform::fail_with("autosave: ", written.error());
  return {};
}

}  // namespace tarno_lib::session
