// Every edit command on a one-hour take, through the dispatcher as the page calls it, each followed by
// its undo: the time from the call to the answer, on the thread that delivers the call. The take is
// bench_fixtures::one_hour_project (60 fps, a million input events, 200 zoom segments, key taps and
// captions) with a few annotations; each edit is undone before the next, so every call sees the
// same take. Prints min / median / max per command and per undo, and the slowest of all.
//
//   bench_edit_commands [rounds per command] [only the commands whose name holds this]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "../app/lib/tests/fake_app.h"
#include "fixtures/one_hour_project.h"
#include "fixtures/process_usage.h"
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

  // Milliseconds from the call to its answer; the answer's error text, if any, in `error`.
  double call(const std::string& name, const json& args, std::string& error) {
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
    if (!answer) error = "no answer";
    else if (const auto* e = std::get_if<mirel_desktop::ErrorText>(&*answer)) error = e->text;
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

mirel_project::Project bench_take() {
  using namespace mirel_project;
  Project p = bench_fixtures::one_hour_project();
  TextAnnotation text;
  text.id = 1;
  text.text = "Step one";
  text.pos = {0.1, 0.2};
  text.range = {10, 20, 0, 0};
  p.texts.push_back(text);
  HighlightBox box;
  box.id = 2;
  box.rect = {0.2, 0.2, 0.3, 0.2};
  box.range = {30, 40, 0, 0};
  p.highlights.push_back(box);
  p.audio = {AudioTrack{AudioSource::mic}};
  return p;
}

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
    b.core->take.install(std::move(take));
  }

  const std::vector<std::pair<std::string, json>> edits = {
      {"add_zoom", {{"t", 1805.0}}},
      {"add_zoom_aimed", {{"t", 1805.0}, {"x", 0.3}, {"y", 0.4}, {"amount", 2.0}}},
      {"update_zoom", {{"index", 100}, {"start", 1800.5}, {"end", 1804.0}, {"amount", 2.5}}},
      {"update_zoom", {{"index", 0}, {"start", 0.5}, {"end", 4.0}, {"amount", 2.5}}},
      {"set_zoom_focus", {{"index", 100}, {"x", 0.2}, {"y", 0.7}}},
      {"set_zoom_style", {{"index", 100}, {"style", "snappy"}}},
      {"delete_zoom", {{"index", 100}}},
      {"plan_zoom_auto", {{"amount", 2.0}}},
      {"add_cut", {{"start", 1000.0}, {"end", 1001.0}}},
      {"set_trim", {{"start", 10.0}, {"end", 3500.0}}},
      {"add_speed", {{"start", 2000.0}, {"end", 2010.0}, {"factor", 3.0}}},
      {"clear_speed", json::object()},
      {"set_crop", {{"x", 0.1}, {"y", 0.1}, {"w", 0.5}, {"h", 0.5}}},
      {"set_canvas_aspect", {{"aspect", "Square"}}},
      {"add_text", {{"text", "Hello"}, {"x", 0.4}, {"y", 0.4}, {"t", 1200.0}}},
      {"update_text", {{"id", 1}, {"x", 0.3}, {"y", 0.3}}},
      {"update_box", {{"id", 2}, {"x", 0.1}, {"y", 0.1}, {"w", 0.2}, {"h", 0.2}}},
      {"update_annotation_range", {{"id", 1}, {"start", 11.0}, {"end", 25.0}}},
      {"set_annotation_color", {{"id", 1}, {"r", 1.0}, {"g", 0.2}, {"b", 0.2}, {"a", 1.0}}},
      {"delete_annotation", {{"id", 2}}},
      {"set_frame_preset", {{"preset", "studio"}}},
      {"set_frame_style", {{"padding", 0.05}, {"cornerRadius", 0.02}, {"shadow", 0.4}, {"shadowBlur", 0.03}}},
      {"set_show_clicks", {{"on", true}}},
      {"set_audio_track", {{"kind", "mic"}, {"gain", 0.8}, {"muted", false}}},
      {"set_caption_text", {{"id", 100}, {"text", "another line"}}},
      {"set_caption_range", {{"id", 100}, {"start", 1782.0}, {"end", 1785.0}}},
  };

  std::printf("one-hour take, %d rounds a command, load %.1f\n", rounds, load_average());
  std::printf("%-40s %26s %26s\n", "command", "edit min / median / max ms", "undo min / median / max ms");
  double slowest = 0;
  std::string slowest_name;
  for (const auto& [name, args] : edits) {
    if (name.find(only) == std::string::npos) continue;
    std::vector<double> edit_ms;
    std::vector<double> undo_ms;
    std::string error;
    for (int r = 0; r < rounds; ++r) {
      edit_ms.push_back(b.call(name, args, error));
      if (!error.empty()) break;
      undo_ms.push_back(b.call("undo", json::object(), error));
    }
    const std::string label = name + " " + args.dump().substr(0, 30);
    if (!error.empty()) {
      std::printf("%-40s refused: %s\n", label.c_str(), error.c_str());
      continue;
    }
    const Stats e = stats_of(edit_ms);
    const Stats u = stats_of(undo_ms);
    std::printf("%-40s %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f\n", label.c_str(), e.min, e.median, e.max, u.min, u.median,
                u.max);
    for (const auto& [ms, what] : {std::pair{e.median, label}, std::pair{u.median, "undo of " + label}})
      if (ms > slowest) slowest = ms, slowest_name = what;
  }
  std::printf("slowest median: %.2f ms (%s); load %.1f\n", slowest, slowest_name.c_str(), load_average());
  return 0;
}
