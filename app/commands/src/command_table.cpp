#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "groups.h"
#include "mirel_platform/log.h"
#include "mirel_platform/thread.h"
#include "tarno_lib/commands/dispatcher.h"

namespace tarno_lib::commands {
namespace {

constexpr const char* kLogTarget = "tarno_lib::commands";

struct IndexRow {
  std::string_view name;
  Runs runs;
};

constexpr Runs S = Runs::Sync;
constexpr Runs A = Runs::Async;
constexpr Runs B = Runs::Blocking;

// The index of every command, by family, and where each runs.
constexpr IndexRow kIndex[] = {
    // Recording control
    {"start_recording", A},
    {"finish_recording", A},
    {"set_record_paused", S},
    {"cancel_record_flow", A},
    {"enter_overlay", A},
    {"enter_stopbar", A},
    {"set_panel_size", S},
    {"set_region", S},
    {"show_region_border", S},
    {"hide_region_border", S},
    // Devices
    {"list_displays", S},
    {"list_windows", S},
    {"list_cameras", B},
    {"list_audio_devices", A},
    {"audio_levels", A},
    {"set_mic_check", A},
    {"set_camera_preview", B},
    {"camera_preview_frame", S},
    {"mp4_codecs", S},
    {"engine_health", S},
    // Capture settings
    {"set_capture_audio", S},
    {"set_capture_camera", S},
    {"set_capture_cursor", S},
    {"set_capture_fps", S},
    {"set_dnd_mode", S},
    {"set_take_defaults", S},
    {"set_zoom_amount", S},
    // Zoom. The zoom edits, undo and redo run where they are delivered, like every other edit of the
    // take, so that edits apply in the order the page sent them (an undo never overtakes an edit).
    {"add_zoom", S},
    {"add_zoom_aimed", S},
    {"update_zoom", S},
    {"set_zoom_focus", S},
    {"set_zoom_style", S},
    {"delete_zoom", S},
    {"plan_zoom_auto", S},
    // Cuts, trim, speed and history
    {"add_cut", S},
    {"update_cut", S},
    {"delete_cut", S},
    {"plan_silence_cuts", A},
    {"set_trim", S},
    {"add_speed", S},
    {"update_speed", S},
    {"delete_speed", S},
    {"auto_speed", S},
    {"clear_speed", S},
    {"set_crop", S},
    {"clip_state", S},
    {"undo", S},
    {"redo", S},
    // Annotations
    {"list_annotations", S},
    {"add_text", S},
    {"add_arrow", S},
    {"add_box", S},
    {"add_ellipse", S},
    {"add_highlighter", S},
    {"add_spotlight", S},
    {"add_mask", S},
    {"add_stroke", S},
    {"update_text", S},
    {"update_box", S},
    {"update_arrow", S},
    {"update_stroke", S},
    {"update_annotation_range", S},
    {"set_annotation_color", S},
    {"set_annotation_style", S},
    {"set_annotation_opacity", S},
    {"set_annotation_fades", S},
    {"set_arrow_style", S},
    {"set_mask_style", S},
    {"set_highlight_shape", S},
    {"duplicate_annotation", S},
    {"paste_annotations", S},
    {"reorder_annotation", S},
    {"delete_annotation", S},
    // Captions
    {"captions_models", S},
    {"captions_status", S},
    {"generate_captions", B},
    {"cancel_captions", S},
    {"add_caption", S},
    {"set_caption_text", S},
    {"set_caption_range", S},
    {"delete_caption", S},
    {"clear_captions", S},
    {"set_caption_style", S},
    {"translate_captions", A},
    {"export_srt", A},
    // Styles, backdrop, frame, cursor and audio tracks
    {"set_background_preset", S},
    {"set_background_custom", S},
    {"set_background_image", S},
    {"set_frame_style", S},
    {"set_frame_preset", S},
    {"set_canvas_aspect", S},
    {"set_cursor_style", S},
    {"set_show_clicks", S},
    {"set_click_sound", S},
    {"set_show_keys", S},
    {"set_spotlight", S},
    {"set_motion_blur", S},
    {"set_audio_track", S},
    {"set_audio_cleanup", S},
    {"audio_track", B},
    // Camera overlay
    {"set_camera_overlay", S},
    {"set_camera_auto_place", S},
    // Export
    {"export_mp4", A},
    {"export_gif", A},
    {"estimate_gif", A},
    {"cancel_export", A},
    {"thumbnails", A},
    {"screenshot", A},
    {"export_tutorial", A},
    {"copy_export_to_clipboard", S},
    // Project and recovery
    {"persist_edits", A},
    {"save_project_bundle", A},
    {"open_project_bundle", A},
    {"recover_session", A},
    {"check_recovery", S},
    {"recovery_storage", S},
    {"clear_recovery_storage", S},
    // Preview
    {"seek", A},
    {"preview_port", S},
    // Preferences
    {"set_pref", S},
    {"get_pref", S},
    {"log_page_failure", S},
    // Teleprompter
    {"open_teleprompter", A},
    {"close_teleprompter", A},
    // AI
    {"plan_ai_cuts", A},
    {"ai_test_connection", A},
};

using GroupTable = std::span<const GroupEntry> (*)();
constexpr GroupTable kGroups[] = {
    recording_commands,    device_commands,     capture_settings_commands, zoom_commands,
    timeline_commands,     annotation_commands, caption_commands,          look_commands,
    export_commands,       project_commands,    preview_commands,          pref_commands,
    teleprompter_commands, ai_commands,
};

struct Table {
  std::vector<CommandEntry> rows;     // the index's order
  std::vector<CommandEntry> by_name;  // sorted for the lookup
  std::vector<std::string> problems;

  Table() {
    std::map<std::string_view, CommandBody> bodies;
    for (GroupTable group : kGroups) {
      for (const GroupEntry& entry : group()) {
        if (!bodies.emplace(entry.name, entry.body).second) {
          problems.push_back(fmt::format("{} is registered twice", entry.name));
        }
      }
    }
    for (const IndexRow& row : kIndex) {
      auto it = bodies.find(row.name);
      if (it == bodies.end()) {
        problems.push_back(fmt::format("{} has no wrapper", row.name));
        continue;
      }
      rows.push_back({row.name, row.runs, it->second});
      bodies.erase(it);
    }
    for (const auto& [name, body] : bodies) problems.push_back(fmt::format("{} is not in the index", name));
    for (const auto& problem : problems) MLOG_ERROR(kLogTarget, "command table: {}", problem);
    by_name = rows;
    std::sort(by_name.begin(), by_name.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  }
};

const Table& table() {
  static const Table* built = new Table();
  return *built;
}

constexpr const char* kAbnormalEnd = "the task ended abnormally";

// Runs an async or blocking wrapper; a fatal failure answers the call instead of leaving it open.
void run_reporting(const CommandEntry& entry, Invoke&& call) {
  mirel_desktop::Resolver resolver = call.resolver;
  std::string failure = kAbnormalEnd;
  bool ok = mirel_platform::run_reporting_panics([&] {
    try {
      entry.body(std::move(call));
    } catch (const std::exception& error) {
      failure = error.what();
      throw;
    }
  });
  if (!ok) resolver.reject(command_failed_text(entry.name, failure));
}

// Runs a synchronous wrapper on the calling thread the same way; only a reader's type error goes on
// to the framework.
void run_sync_reporting(const CommandEntry& entry, Invoke&& call) {
  mirel_desktop::Resolver resolver = call.resolver;
  std::string failure = kAbnormalEnd;
  std::exception_ptr reader_error;
  bool ok = mirel_platform::run_reporting_panics([&] {
    try {
      entry.body(std::move(call));
    } catch (const nlohmann::json::exception&) {
      reader_error = std::current_exception();
    } catch (const std::exception& error) {
      failure = error.what();
      throw;
    }
  });
  if (reader_error) std::rethrow_exception(reader_error);
  if (!ok) resolver.reject(command_failed_text(entry.name, failure));
}

}  // namespace

std::span<const CommandEntry> command_table() { return table().rows; }

std::vector<std::string> table_problems() { return table().problems; }

const CommandEntry* find_command(std::string_view name) {
  const auto& rows = table().by_name;
  auto it = std::lower_bound(rows.begin(), rows.end(), name, [](const auto& row, auto n) { return row.name < n; });
  return it != rows.end() && it->name == name ? &*it : nullptr;
}

std::string command_failed_text(std::string_view name, std::string_view cause) {
  return fmt::format("command {} failed: {}", name, cause);
}

bool dispatch_command(Invoke call) {
  const CommandEntry* entry = find_command(call.command);
  if (!entry) return false;
  // Work a wrapper hands on (a job, a task) may fail where no one answers for it.
  call.resolver.answer_if_dropped(command_failed_text(entry->name, kAbnormalEnd));
  if (entry->runs == Runs::Sync) {
    run_sync_reporting(*entry, std::move(call));
    return true;
  }
  auto runtime = runtime_of(call);
  if (!runtime) {
    call.resolver.reject(state_not_managed_text("runtime", call.command));
    return true;
  }
  auto work = [entry, call = std::move(call)]() mutable { run_reporting(*entry, std::move(call)); };
  if (entry->runs == Runs::Async) {
    runtime->spawn(std::move(work));
  } else {
    runtime->spawn_blocking(std::move(work));
  }
  return true;
}

}  // namespace tarno_lib::commands
