#include "tarno_lib/commands/dispatcher.h"

#include <array>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "mirel_platform/log.h"
#include "mirel_platform/thread.h"
#include "tarno_lib/commands/inline_commands.h"
#include "tarno_lib/commands/shell_commands.h"

namespace tarno_lib::commands {
namespace {

constexpr const char* kLogTarget = "tarno_lib::commands";

// The body of a command whose subsystem is not part of this build.
void not_available(mirel_desktop::Invoke&& call) { call.resolver.reject(not_available_text(call.command)); }

constexpr CommandKind W = CommandKind::Wrapper;
constexpr CommandKind T = CommandKind::Task;
constexpr CommandKind I = CommandKind::Inline;

constexpr CommandEntry kTable[] = {
    // Recording control
    {"start_recording", T, not_available},
    {"finish_recording", T, not_available},
    {"set_record_paused", W, not_available},
    {"set_take_defaults", W, not_available},
    {"cancel_record_flow", W, not_available},
    {"enter_overlay", W, not_available},
    {"enter_stopbar", W, not_available},
    {"set_panel_size", W, not_available},
    {"show_region_border", W, not_available},
    {"hide_region_border", W, not_available},
    // Devices
    {"list_cameras", T, not_available},
    {"list_audio_devices", T, not_available},
    {"set_mic_check", T, not_available},
    {"audio_levels", T, not_available},
    {"set_camera_preview", T, not_available},
    {"screenshot", T, not_available},
    {"list_displays", W, list_displays},
    {"list_windows", W, list_windows},
    {"camera_preview_frame", W, not_available},
    {"engine_health", W, not_available},
    // Capture settings
    {"set_region", W, set_region},
    {"set_capture_fps", W, not_available},
    {"set_capture_cursor", W, not_available},
    {"set_zoom_amount", W, not_available},
    {"set_dnd_mode", W, not_available},
    {"set_capture_audio", W, not_available},
    {"set_capture_camera", W, not_available},
    // Zoom
    {"add_zoom", T, not_available},
    {"add_zoom_aimed", T, not_available},
    {"delete_zoom", T, not_available},
    {"update_zoom", T, not_available},
    {"set_zoom_focus", T, not_available},
    {"set_zoom_style", T, not_available},
    {"plan_zoom_auto", W, not_available},
    // Cuts, trim, speed and history
    {"undo", T, not_available},
    {"redo", T, not_available},
    {"plan_silence_cuts", T, not_available},
    {"add_cut", W, not_available},
    {"update_cut", W, not_available},
    {"delete_cut", W, not_available},
    {"set_trim", W, not_available},
    {"add_speed", W, not_available},
    {"update_speed", W, not_available},
    {"delete_speed", W, not_available},
    {"clear_speed", W, not_available},
    {"auto_speed", W, not_available},
    {"clip_state", W, not_available},
    {"set_crop", W, not_available},
    // Annotations
    {"add_mask", W, not_available},
    {"add_stroke", W, not_available},
    {"add_ellipse", W, not_available},
    {"add_spotlight", W, not_available},
    {"add_highlighter", W, not_available},
    {"update_box", W, not_available},
    {"update_text", W, not_available},
    {"update_arrow", W, not_available},
    {"update_stroke", W, not_available},
    {"set_annotation_color", W, not_available},
    {"set_annotation_fades", W, not_available},
    {"set_annotation_style", W, not_available},
    {"set_arrow_style", W, not_available},
    {"set_mask_style", W, not_available},
    {"set_highlight_shape", W, not_available},
    {"delete_annotation", W, not_available},
    {"reorder_annotation", W, not_available},
    {"duplicate_annotation", W, not_available},
    {"paste_annotations", W, not_available},
    {"list_annotations", W, not_available},
    {"add_box", I, add_box},
    {"add_text", I, add_text},
    {"add_arrow", I, add_arrow},
    {"set_annotation_opacity", I, set_annotation_opacity},
    {"update_annotation_range", I, update_annotation_range},
    // Captions
    {"generate_captions", T, not_available},
    {"translate_captions", T, not_available},
    {"export_srt", T, not_available},
    {"set_caption_range", W, not_available},
    {"set_caption_style", W, not_available},
    {"clear_captions", W, not_available},
    {"cancel_captions", W, not_available},
    {"captions_models", W, not_available},
    {"captions_status", W, not_available},
    {"add_caption", I, add_caption},
    {"delete_caption", I, delete_caption},
    {"set_caption_text", I, set_caption_text},
    // Styles, backdrop, frame, cursor and audio tracks
    {"audio_track", T, not_available},
    {"set_background_image", W, not_available},
    {"set_background_custom", W, not_available},
    {"set_background_preset", W, not_available},
    {"set_frame_style", W, not_available},
    {"set_frame_preset", W, not_available},
    {"set_cursor_style", W, not_available},
    {"set_motion_blur", W, not_available},
    {"set_click_sound", W, not_available},
    {"set_show_clicks", W, not_available},
    {"set_show_keys", W, not_available},
    {"set_spotlight", W, not_available},
    {"set_canvas_aspect", W, not_available},
    {"set_audio_track", W, not_available},
    {"set_audio_cleanup", W, not_available},
    // Camera overlay
    {"set_camera_overlay", W, not_available},
    {"set_camera_auto_place", W, not_available},
    // Export
    {"export_mp4", T, not_available},
    {"export_gif", T, not_available},
    {"estimate_gif", T, not_available},
    {"cancel_export", T, cancel_export},
    {"thumbnails", T, not_available},
    {"export_tutorial", T, not_available},
    {"mp4_codecs", W, not_available},
    {"copy_export_to_clipboard", I, copy_export_to_clipboard},
    // Project and recovery
    {"persist_edits", T, not_available},
    {"recover_session", T, not_available},
    {"open_project_bundle", T, not_available},
    {"save_project_bundle", T, not_available},
    {"check_recovery", W, not_available},
    {"recovery_storage", W, not_available},
    {"clear_recovery_storage", W, not_available},
    // Preview
    {"seek", T, not_available},
    {"preview_port", W, not_available},
    // Preferences
    {"get_pref", W, get_pref},
    {"set_pref", W, set_pref},
    // Teleprompter
    {"open_teleprompter", T, open_teleprompter},
    {"close_teleprompter", T, close_teleprompter},
    // AI
    {"ai_test_connection", T, not_available},
    {"plan_ai_cuts", T, not_available},
};

constexpr size_t kMinName = 4;
constexpr size_t kMaxName = 24;

// Table indices grouped by name length, built once.
struct LengthGroups {
  std::array<std::vector<uint8_t>, kMaxName + 1> by_length;
  LengthGroups() {
    for (size_t i = 0; i < std::size(kTable); ++i) by_length[kTable[i].name.size()].push_back(uint8_t(i));
  }
};

const LengthGroups& groups() {
  static const LengthGroups* g = new LengthGroups();
  return *g;
}

std::mutex g_spawner_mutex;
std::function<void(std::function<void()>)>* g_spawner = nullptr;

// The shared asynchronous runtime: an io_context served by named worker threads; never destroyed.
class TaskRuntime {
 public:
  TaskRuntime() : m_work(boost::asio::make_work_guard(m_io)) {
    unsigned count = std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
    for (unsigned i = 0; i < count; ++i) {
      auto thread = mirel_platform::spawn_thread(fmt::format("tarno-task-{}", i), [this] { m_io.run(); });
      if (thread) {
        thread->detach();
        ++m_threads;
      } else {
        MLOG_ERROR(kLogTarget, "task worker: {}", thread.error());
      }
    }
  }
  void post(std::function<void()> task) {
    if (m_threads == 0) return task();
    boost::asio::post(m_io, [task = std::move(task)] { mirel_platform::run_reporting_panics(task); });
  }

 private:
  boost::asio::io_context m_io;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> m_work;
  unsigned m_threads = 0;
};

}  // namespace

std::string not_available_text(std::string_view command) {
  return fmt::format("{} is not available in this build", command);
}

std::span<const CommandEntry> command_table() { return kTable; }

const CommandEntry* find_command(std::string_view name) {
  size_t n = name.size();
  if (n < kMinName || n > kMaxName) return nullptr;
  for (uint8_t index : groups().by_length[n]) {
    if (std::memcmp(kTable[index].name.data(), name.data(), n) == 0) return &kTable[index];
  }
  return nullptr;
}

void spawn_task(std::function<void()> task) {
  {
    std::lock_guard lock(g_spawner_mutex);
    if (g_spawner) return (*g_spawner)(std::move(task));
  }
  static TaskRuntime* runtime = new TaskRuntime();
  runtime->post(std::move(task));
}

void set_task_spawner(std::function<void(std::function<void()>)> spawner) {
  std::lock_guard lock(g_spawner_mutex);
  delete g_spawner;
  g_spawner = spawner ? new std::function<void(std::function<void()>)>(std::move(spawner)) : nullptr;
}

bool dispatch_command(mirel_desktop::Invoke call) {
  const CommandEntry* entry = find_command(call.command);
  if (!entry) return false;
  if (entry->kind == CommandKind::Task) {
    spawn_task([body = entry->body, call = std::move(call)]() mutable { body(std::move(call)); });
  } else {
    entry->body(std::move(call));
  }
  return true;
}

}  // namespace tarno_lib::commands
