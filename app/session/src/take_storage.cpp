#include "tarno_lib/session/take_storage.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "mirel_platform/atomic_file.h"
#include "mirel_platform/file_io.h"
#include "mirel_platform/try.h"
#include "mirel_platform/utf8.h"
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
  object["warnings"] = summary.warnings;
  return object.dump();
}

namespace {

RecordingSummary summary_of(const LoadedTake& loaded) {
  return {.duration = loaded.project.source.duration,
          .frames = loaded.frames ? loaded.frames->size() : 0,
          .zooms = loaded.project.zooms.size()};
}

Take take_of(LoadedTake& loaded) {
  Take take;
  auto trail = std::make_shared<const mirel_zoom::edit::ProjectPointerTrail>(
      mirel_zoom::edit::plan_project_pointer_trail(loaded.project));
  take.camera_path = mirel_zoom::edit::plan_project_camera_path(loaded.project, *trail);
  take.pointer_trail = std::move(trail);
  take.plan_events = std::make_shared<const mirel_zoom::edit::ProjectPlanEvents>(
      mirel_zoom::edit::gather_project_plan_events(loaded.project));
  // Moving the events keeps their storage, which names them to the trail.
  take.project = std::move(loaded.project);
  take.frames = std::move(loaded.frames);
  take.start_tick = loaded.start_tick;
  return take;
}

}  // namespace

mirel_platform::Status check_take_length(const mirel_project::SourceInfo& source) {
  // The camera path keeps a sample per frame at the source's rate, at least 1 (NaN counts as 1).
  const double rate = std::isnan(source.fps) ? 1.0 : std::max(source.fps, 1.0);
  const double duration = std::max(source.duration, 0.0);
  if (std::isfinite(source.duration) && duration <= kLongestTakeSeconds &&
      duration * rate <= kLongestTakeSeconds * kHighestFrameRate)
    return {};
  return mirel_platform::fail("the take is too long to open: {} s at {} frames a second", source.duration, source.fps);
}

double stored_seconds(const frame_store::FrameStore& frames, int64_t start_tick, int64_t freq) {
  if (frames.empty()) return 0;
  const double ticks = double(std::max<int64_t>(freq, 1));
  const auto& entries = frames.entries();
  // Entries never go back in time, so the plausible ones come first.
  const auto beyond = std::partition_point(entries.begin(), entries.end(), [&](const auto& entry) {
    return double(__int128(entry.timestamp) - start_tick) / ticks <= kLongestTakeSeconds;
  });
  if (beyond == entries.begin()) return 0;
  return std::max(double(__int128(std::prev(beyond)->timestamp) - start_tick) / ticks, 0.0);
}

bool fits_stored_frames(double duration, double stored) {
  // Bundle times are cut to 100 ns and back, so a length may also fall short of its frames by that.
  constexpr double kCut = 1e-3;
  return duration > 0 && std::isfinite(duration) &&
         duration + std::min(kFramesPastTheStop, stored / 2) + kCut >= stored;
}

void fit_source_to_frames(mirel_project::SourceInfo& source, const frame_store::FrameStore& frames, int64_t start_tick,
                          int64_t freq) {
  if (frames.empty()) return;
  const double stored = stored_seconds(frames, start_tick, freq);
  if (fits_stored_frames(source.duration, stored)) return;
  source.duration = stored;
  source.fps = stored > 0 ? double(frames.size()) / stored : 60.0;
  if (source.width == 0 || source.height == 0) {
    source.width = frames.entries().front().width;
    source.height = frames.entries().front().height;
  }
}

RecordingSummary install_take(EngineCore& core, LoadedTake loaded) {
  const RecordingSummary summary = summary_of(loaded);
  core.take.install(take_of(loaded), [&] { core.take_dir.set(std::move(loaded.folder)); });
  return summary;
}

mirel_platform::Result<RecordingSummary> install_take_unless_recording(
    EngineCore& core, LoadedTake loaded, std::string_view refusal,
    const std::function<mirel_platform::Status()>& before_install) {
  const RecordingSummary summary = summary_of(loaded);
  std::string refused(refusal);
  // A recording start raises recording_active before it closes the open take.
  auto installed = core.take.install_if(take_of(loaded), [&] {
    if (core.recording_active.load()) return false;
    if (before_install) {
      if (auto ready = before_install(); !ready) {
        refused = ready.error();
        return false;
      }
    }
    core.take_dir.set(loaded.folder);
    return true;
  });
  if (!installed) return mirel_platform::fail_text(std::move(refused));
  return summary;
}

bool is_plain_file(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::regular;
}

bool is_plain_folder(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::directory;
}

mirel_platform::Result<std::string> read_utf8_file(const std::filesystem::path& path, uint64_t max_bytes) {
  auto bytes = TRY(mirel_platform::read_regular_file(path, max_bytes));
  std::string text(bytes.begin(), bytes.end());
  if (!mirel_platform::is_valid_utf8(text)) return mirel_platform::fail_text("stream did not contain valid UTF-8");
  return text;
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
