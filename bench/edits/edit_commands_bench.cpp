// Every edit command of the command table on a one-hour take, through the dispatcher as the page calls
// it, each followed by its undo, its redo and the undo again: the time from the call to the answer, on
// the thread that delivers the call. The take is bench_fixtures::one_hour_project (60 fps, a million
// input events, 200 zoom segments, key taps and captions) with one annotation of each kind and a
// camera; every round ends undone, so every call sees the same take. Prints min / median / max per
// command for the edit, the undo and the redo, the slowest of all, and any command of the table that
// is neither measured here nor named as no edit of the take.
//
//   bench_edit_commands [rounds per command] [only the commands whose name holds this]

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "../app/lib/tests/fake_app.h"
#include "fixtures/one_hour_project.h"
#include "fixtures/process_usage.h"
#include "mirel_camera/jpeg.h"
#include "mirel_desktop/invoke.h"
#include "mirel_zoom/edit.h"
#include "tarno_lib/commands/dispatcher.h"
#include "tarno_lib/engine.h"
#include "tarno_lib/engine/engine_core.h"
#include "tarno_lib/engine/testing/test_engine.h"
#include "tarno_lib/runtime.h"

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

struct Bench {
  tarno_lib::testing::FakeApp app;
  std::shared_ptr<tarno_lib::Engine> slot = std::make_shared<tarno_lib::Engine>();
  std::shared_ptr<tarno_lib::Runtime> runtime = tarno_lib::Runtime::create({.task_workers = 0, .job_workers = 0});
  std::shared_ptr<tarno_lib::EngineCore> core;

  // Milliseconds from the call to its answer; the answer's error text, if any, in `error`, and
  // its JSON text in `text`.
  double call(const std::string& name, const json& args, std::string& error, std::string* text = nullptr) {
    std::optional<mirel_desktop::Answer> answer;
    mirel_desktop::Invoke invoke;
    invoke.command = name;
    invoke.args = args;
    invoke.window_label = "main";
    invoke.app = &app;
    invoke.resolver = mirel_desktop::Resolver([&](mirel_desktop::Answer a) { answer = std::move(a); });
    double ms = 0;
    app.on_ui([&] {
      const auto start = Clock::now();
      tarno_lib::commands::dispatch_command(std::move(invoke));
      runtime->run_pending();
      ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    });
    app.drain();
    error.clear();
    if (!answer) {
      error = "no answer";
    } else if (const auto* e = std::get_if<mirel_desktop::ErrorText>(&*answer)) {
      error = e->text;
    } else if (text) {
      if (const auto* j = std::get_if<mirel_desktop::JsonText>(&*answer)) *text = j->text;
      if (const auto* j = std::get_if<nlohmann::ordered_json>(&*answer)) *text = j->dump();
    }
    return ms;
  }
};

struct Stats {
  double min = 0, median = 0, max = 0;
};

Stats stats_of(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v.front(), v[v.size() / 2], v.back()};
}

// Annotation ids: texts 1 and 6, arrow 3, box 2, mask 5, stroke 4.
mirel_project::Project bench_take() {
  using namespace mirel_project;
  Project p = bench_fixtures::one_hour_project();
  for (uint32_t id : {1u, 6u}) {
    TextAnnotation text;
    text.id = id;
    text.text = "Step one";
    text.pos = {0.1, 0.2};
    text.range = {10, 20, 0, 0};
    p.texts.push_back(text);
  }
  HighlightBox box;
  box.id = 2;
  box.rect = {0.2, 0.2, 0.3, 0.2};
  box.range = {30, 40, 0, 0};
  p.highlights.push_back(box);
  box.id = 5;
  box.shape = HighlightShape::Mask;
  p.highlights.push_back(box);
  ArrowAnnotation arrow;
  arrow.id = 3;
  arrow.from = {0.1, 0.1};
  arrow.to = {0.3, 0.3};
  arrow.range = {50, 52, 0, 0};
  p.arrows.push_back(arrow);
  StrokeAnnotation stroke;
  stroke.id = 4;
  stroke.points = {{0.1, 0.1}, {0.2, 0.3}};
  stroke.range = {60, 62, 0, 0};
  p.strokes.push_back(stroke);
  p.cuts = {{100, 101}, {200, 203}};
  p.speed_regions = {{300, 320, 2.0}};
  p.audio = {AudioTrack{AudioSource::mic}};
  p.camera = CameraOverlay{};
  return p;
}

// A 1920x1080 backdrop picture in a file of its own.
std::string write_backdrop() {
  std::vector<uint8_t> bgra(size_t(1920) * 1080 * 4);
  for (size_t i = 0; i < bgra.size(); ++i) bgra[i] = static_cast<uint8_t>(i * 7 / 5);
  const auto jpeg = mirel_camera::encode_jpeg(bgra, 1920, 1080);
  const auto path = std::filesystem::temp_directory_path() / ("bench-backdrop-" + std::to_string(::getpid()) + ".jpg");
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(jpeg->data()), std::streamsize(jpeg->size()));
  return path.string();
}

const json kRange = {{"start", 1}, {"end", 2}, {"fade_in", 0.2}, {"fade_out", 0.2}};
const json kWhite = {{"r", 1}, {"g", 1}, {"b", 1}, {"a", 1}};

// Every edit of the take in the command table, with arguments it takes on the bench's take.
std::vector<std::pair<std::string, json>> edit_calls(const std::string& backdrop) {
  return {
      // Zoom
      {"add_zoom", {{"t", 1805.0}}},
      {"add_zoom_aimed", {{"t", 1805.0}, {"x", 0.3}, {"y", 0.4}, {"amount", 2.0}}},
      {"update_zoom", {{"index", 100}, {"start", 1800.5}, {"end", 1804.0}, {"amount", 2.5}}},
      {"update_zoom", {{"index", 0}, {"start", 0.5}, {"end", 4.0}, {"amount", 2.5}}},
      {"set_zoom_focus", {{"index", 100}, {"x", 0.2}, {"y", 0.7}}},
      {"set_zoom_style", {{"index", 100}, {"style", "snappy"}}},
      {"delete_zoom", {{"index", 100}}},
      {"plan_zoom_auto", {{"amount", 2.0}}},
      // Cuts, trim, speed and crop
      {"add_cut", {{"start", 1000.0}, {"end", 1001.0}}},
      {"update_cut", {{"index", 1}, {"start", 200.5}, {"end", 204.0}}},
      {"delete_cut", {{"index", 0}}},
      {"set_trim", {{"start", 10.0}, {"end", 3500.0}}},
      {"add_speed", {{"start", 2000.0}, {"end", 2010.0}, {"factor", 3.0}}},
      {"update_speed", {{"index", 0}, {"start", 301.0}, {"end", 330.0}, {"factor", 3.0}}},
      {"delete_speed", {{"index", 0}}},
      {"auto_speed", {{"factor", 2.0}}},
      {"clear_speed", json::object()},
      {"set_crop", {{"x", 0.1}, {"y", 0.1}, {"w", 0.5}, {"h", 0.5}}},
      // Annotations
      {"add_text", {{"text", "Hello"}, {"x", 0.4}, {"y", 0.4}, {"t", 1200.0}}},
      {"add_arrow", {{"fx", 0.1}, {"fy", 0.2}, {"tx", 0.3}, {"ty", 0.4}, {"t", 1200.0}}},
      {"add_box", {{"x", 0.1}, {"y", 0.1}, {"w", 0.2}, {"h", 0.2}, {"t", 1200.0}}},
      {"add_ellipse", {{"x", 0.1}, {"y", 0.1}, {"w", 0.2}, {"h", 0.2}, {"t", 1200.0}}},
      {"add_highlighter", {{"x", 0}, {"y", 0.5}, {"w", 1}, {"h", 0.1}, {"t", 1200.0}}},
      {"add_spotlight", {{"x", 0.3}, {"y", 0.3}, {"w", 0.3}, {"h", 0.3}, {"t", 1200.0}}},
      {"add_mask", {{"x", 0.5}, {"y", 0.5}, {"w", 0.1}, {"h", 0.1}, {"t", 1200.0}}},
      {"add_stroke",
       {{"points", {{0.1, 0.1}, {0.4, 0.5}, {0.6, 0.2}}}, {"color", kWhite}, {"thickness", 0.01}, {"t", 1200.0}}},
      {"update_text", {{"id", 1}, {"x", 0.3}, {"y", 0.3}}},
      {"update_text", {{"id", 1}, {"text", "Step two"}}},
      {"update_box", {{"id", 2}, {"x", 0.1}, {"y", 0.1}, {"w", 0.2}, {"h", 0.2}}},
      {"update_arrow", {{"id", 3}, {"fx", 0.2}, {"fy", 0.2}, {"tx", 0.5}, {"ty", 0.5}}},
      {"update_stroke", {{"id", 4}, {"points", {{0.2, 0.2}, {0.3, 0.4}}}}},
      {"update_annotation_range", {{"id", 1}, {"start", 11.0}, {"end", 25.0}}},
      {"set_annotation_color", {{"id", 1}, {"r", 1.0}, {"g", 0.2}, {"b", 0.2}}},
      {"set_annotation_style", {{"id", 3}, {"thickness", 0.02}}},
      {"set_annotation_opacity", {{"id", 2}, {"a", 0.5}}},
      {"set_annotation_fades", {{"id", 1}, {"fadeIn", 0.1}, {"fadeOut", 0.3}}},
      {"set_arrow_style", {{"id", 3}, {"style", "double"}}},
      {"set_mask_style", {{"id", 5}, {"style", "pixelate"}}},
      {"set_highlight_shape", {{"id", 2}, {"ellipse", true}}},
      {"duplicate_annotation", {{"id", 1}}},
      {"paste_annotations",
       {{"items",
         {{{"kind", "text"},
           {"id", 9},
           {"text", "c"},
           {"pos", {0.4, 0.4}},
           {"font_size", 0.05},
           {"color", kWhite},
           {"bold", false},
           {"italic", false},
           {"background", false},
           {"font", ""},
           {"range", kRange}},
          {{"kind", "stroke"},
           {"id", 10},
           {"points", {{0.1, 0.1}, {0.2, 0.3}}},
           {"color", kWhite},
           {"thickness", 0.01},
           {"range", kRange}}}},
        {"at", 1500.0}}},
      {"reorder_annotation", {{"id", 1}, {"dir", "front"}}},
      {"delete_annotation", {{"id", 2}}},
      // Captions
      {"add_caption", {{"t", 1801.0}, {"text", "a new line"}}},
      {"set_caption_text", {{"id", 100}, {"text", "another line"}}},
      {"set_caption_range", {{"id", 100}, {"start", 1782.0}, {"end", 1785.0}}},
      {"delete_caption", {{"id", 100}}},
      {"clear_captions", json::object()},
      {"set_caption_style", {{"style", {{"visible", true}, {"size", 0.05}, {"position", "top"}}}}},
      // Look, overlays and audio
      {"set_background_preset", {{"name", "ocean"}}},
      {"set_background_custom", {{"from", {0.1, 0.2, 0.3}}, {"to", {0.4, 0.5, 0.6}}, {"angle", 45}}},
      {"set_background_image", {{"path", backdrop}}},
      {"set_frame_style", {{"padding", 0.05}, {"cornerRadius", 0.02}, {"shadow", 0.4}, {"shadowBlur", 0.03}}},
      {"set_frame_preset", {{"preset", "studio"}}},
      {"set_canvas_aspect", {{"aspect", "Square"}}},
      {"set_cursor_style", {{"style", {{"size", 2}, {"smoothing", 0.1}, {"hide_idle", true}}}}},
      {"set_show_clicks", {{"on", true}}},
      {"set_click_sound", {{"on", true}}},
      {"set_show_keys", {{"on", true}}},
      {"set_spotlight", {{"on", true}}},
      {"set_motion_blur", {{"on", false}}},
      {"set_audio_track", {{"kind", "mic"}, {"gain", 0.8}, {"muted", false}}},
      {"set_audio_cleanup", {{"kind", "mic"}, {"denoise", true}, {"level", true}}},
      {"set_camera_overlay", {{"overlay", {{"size", 0.3}, {"offset", 0.1}}}}},
      {"set_camera_auto_place", {{"on", false}}},
  };
}

// Commands of the table that are no edit of the take, or edits this bench cannot run alone: the
// silence plan reads the take's sound and the AI plan asks a server (bench_edits measures the
// silence plan's share under the take lock).
const std::set<std::string> kNotMeasured = {
    "start_recording",
    "finish_recording",
    "set_record_paused",
    "cancel_record_flow",
    "enter_overlay",
    "enter_stopbar",
    "set_panel_size",
    "set_region",
    "show_region_border",
    "hide_region_border",
    "list_displays",
    "list_windows",
    "list_cameras",
    "list_audio_devices",
    "audio_levels",
    "set_mic_check",
    "set_camera_preview",
    "camera_preview_frame",
    "mp4_codecs",
    "engine_health",
    "set_capture_audio",
    "set_capture_camera",
    "set_capture_cursor",
    "set_capture_fps",
    "set_dnd_mode",
    "set_take_defaults",
    "set_zoom_amount",
    "plan_silence_cuts",
    "clip_state",
    "undo",
    "redo",
    "list_annotations",
    "captions_models",
    "captions_status",
    "generate_captions",
    "cancel_captions",
    "translate_captions",
    "export_srt",
    "audio_track",
    "export_mp4",
    "export_gif",
    "estimate_gif",
    "cancel_export",
    "thumbnails",
    "screenshot",
    "export_tutorial",
    "copy_export_to_clipboard",
    "persist_edits",
    "save_project_bundle",
    "open_project_bundle",
    "recover_session",
    "check_recovery",
    "recovery_storage",
    "clear_recovery_storage",
    "seek",
    "preview_port",
    "set_pref",
    "get_pref",
    "open_teleprompter",
    "close_teleprompter",
    "plan_ai_cuts",
    "ai_test_connection",
};

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 9;
  const std::string only = argc > 2 ? argv[2] : "";
  Bench b;
  b.app.state().manage(b.slot);
  b.app.state().manage(b.runtime);
  b.core = tarno_lib::testing::test_engine(b.runtime);
  b.slot->fill(b.core);
  {
    tarno_lib::Take take;
    take.project = bench_take();
    // As an install plans them.
    take.pointer_trail = std::make_shared<const mirel_zoom::edit::ProjectPointerTrail>(
        mirel_zoom::edit::plan_project_pointer_trail(take.project));
    take.camera_path = mirel_zoom::edit::plan_project_camera_path(take.project, *take.pointer_trail);
    take.plan_events = std::make_shared<const mirel_zoom::edit::ProjectPlanEvents>(
        mirel_zoom::edit::gather_project_plan_events(take.project));
    b.core->take.install(std::move(take));
  }
  const std::string backdrop = write_backdrop();
  const auto edits = edit_calls(backdrop);

  std::printf("one-hour take, %d rounds a command (edit, undo, redo, undo), load %.1f\n", rounds, load_average());
  std::printf("%-44s %23s %23s %23s\n", "command", "edit min/median/max ms", "undo min/median/max",
              "redo min/median/max");
  struct Slowest {
    double ms = 0;
    std::string what;
    void take(double v, const std::string& w) {
      if (v > ms) ms = v, what = w;
    }
  } slowest_median, slowest_max;
  std::set<std::string> measured;
  for (const auto& [name, args] : edits) {
    measured.insert(name);
    if (name.find(only) == std::string::npos) continue;
    std::vector<double> edit_ms, undo_ms, redo_ms;
    std::string error, text;
    for (int r = 0; r < rounds && error.empty(); ++r) {
      edit_ms.push_back(b.call(name, args, error));
      if (!error.empty()) break;
      undo_ms.push_back(b.call("undo", json::object(), error, &text));
      if (error.empty() && text != "true") error = "undo answered " + text;
      if (!error.empty()) break;
      redo_ms.push_back(b.call("redo", json::object(), error, &text));
      if (error.empty() && text != "true") error = "redo answered " + text;
      if (!error.empty()) break;
      undo_ms.push_back(b.call("undo", json::object(), error));
    }
    const std::string label = name + " " + args.dump().substr(0, 30);
    if (!error.empty()) {
      std::printf("%-44s refused: %s\n", label.c_str(), error.c_str());
      continue;
    }
    const Stats e = stats_of(edit_ms), u = stats_of(undo_ms), r = stats_of(redo_ms);
    std::printf("%-44s %7.2f %7.2f %7.2f %7.2f %7.2f %7.2f %7.2f %7.2f %7.2f\n", label.c_str(), e.min, e.median, e.max,
                u.min, u.median, u.max, r.min, r.median, r.max);
    slowest_median.take(e.median, label);
    slowest_median.take(u.median, "undo of " + label);
    slowest_median.take(r.median, "redo of " + label);
    slowest_max.take(e.max, label);
    slowest_max.take(u.max, "undo of " + label);
    slowest_max.take(r.max, "redo of " + label);
  }
  std::filesystem::remove(backdrop);
  std::printf("slowest median: %.2f ms (%s)\n", slowest_median.ms, slowest_median.what.c_str());
  std::printf("slowest max: %.2f ms (%s); load %.1f\n", slowest_max.ms, slowest_max.what.c_str(), load_average());
  std::string missing;
  for (const auto& entry : tarno_lib::commands::command_table())
    if (!measured.contains(std::string(entry.name)) && !kNotMeasured.contains(std::string(entry.name)))
      missing += " " + std::string(entry.name);
  if (!missing.empty()) std::printf("edit commands not measured:%s\n", missing.c_str());
  return 0;
}
