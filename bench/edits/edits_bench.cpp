// Edits of a one-hour take (60 fps, a million input events, 200 zoom segments): the undo checkpoint
// an edit takes, beside the deep copy of the whole document; the camera path rebuilt after a zoom
// edit; and silence planning over a one-hour microphone track. An edit should answer within one
// editor frame (16 ms).

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>

#include "fixtures/one_hour_project.h"
#include "mirel_audio/silence.h"
#include "mirel_audio/wav.h"
#include "mirel_zoom/edit.h"
#include "tarno_lib/edits/edit_frame.h"
#include "tarno_lib/edits/timeline_edits.h"
#include "tarno_lib/edits/timeline_ops.h"
#include "tarno_lib/edits/undo_history.h"
#include "tarno_lib/edits/zoom_ops.h"
#include "tarno_lib/engine/testing/test_engine.h"

namespace {

using namespace mirel_project;
using tarno_lib::edits::UndoHistory;

Project& shared_take() {
  static Project take = [] {
    Project p = bench_fixtures::one_hour_project();
    for (int i = 0; i < 200; ++i) p.cuts.push_back({i * 18.0 + 5, i * 18.0 + 6});
    return p;
  }();
  return take;
}

// What an edit with a label of its own costs the history: the checkpoint and its push.
void BM_UndoPush_OneHour(benchmark::State& state) {
  Project& p = shared_take();
  UndoHistory history;
  for (auto _ : state) {
    history.record("", UndoHistory::checkpoint_of(p));
    benchmark::DoNotOptimize(history.undo_depth());
  }
}
BENCHMARK(BM_UndoPush_OneHour)->Unit(benchmark::kMillisecond);

// The deep copy of the whole document, events included, that a checkpoint would cost without
// leaving the events out.
void BM_CloneProject_OneHour(benchmark::State& state) {
  const Project& p = shared_take();
  for (auto _ : state) {
    Project copy = tarno_lib::edits::clone_project(p);
    benchmark::DoNotOptimize(copy.events.data());
  }
}
BENCHMARK(BM_CloneProject_OneHour)->Unit(benchmark::kMillisecond);

void BM_PlanCameraPath_OneHour(benchmark::State& state) {
  const Project& p = shared_take();
  size_t samples = 0;
  for (auto _ : state) {
    auto path = mirel_zoom::edit::plan_project_camera_path(p);
    samples = path.samples.size();
    benchmark::DoNotOptimize(path.samples.data());
  }
  state.counters["samples"] = double(samples);
}
BENCHMARK(BM_PlanCameraPath_OneHour)->Unit(benchmark::kMillisecond);

void BM_PlanAutoZooms_OneHour(benchmark::State& state) {
  const Project& p = shared_take();
  ZoomConfig config;
  config.auto_zoom_on_click = true;
  size_t segments = 0;
  for (auto _ : state) {
    auto plan = mirel_zoom::edit::plan_auto_zooms(p.events, p.source.duration, config);
    segments = plan.size();
    benchmark::DoNotOptimize(plan.data());
  }
  state.counters["segments"] = double(segments);
}
BENCHMARK(BM_PlanAutoZooms_OneHour)->Unit(benchmark::kMillisecond);

// Whole edits through the engine's frame, as a command runs them: the take lock, the checkpoint,
// the change, the camera path when zooms change, the answer copied out.
std::shared_ptr<tarno_lib::EngineCore> engine_with_take() {
  auto core = tarno_lib::testing::test_engine();
  tarno_lib::testing::open_take(*core, shared_take());
  return core;
}

void BM_EngineAddCut_OneHour(benchmark::State& state) {
  auto core = engine_with_take();
  for (auto _ : state) benchmark::DoNotOptimize(tarno_lib::edits::add_cut(*core, 100, 101));
}
BENCHMARK(BM_EngineAddCut_OneHour)->Unit(benchmark::kMillisecond);

void BM_EngineUpdateZoom_OneHour(benchmark::State& state) {
  auto core = engine_with_take();
  double end = 3.0;
  for (auto _ : state) {
    end = end > 3.9 ? 3.0 : end + 0.01;  // a drag of one segment's end
    benchmark::DoNotOptimize(tarno_lib::edits::update_zoom(*core, 0, 0, end, 2.0));
  }
}
BENCHMARK(BM_EngineUpdateZoom_OneHour)->Unit(benchmark::kMillisecond);

void BM_EngineUndoRedo_OneHour(benchmark::State& state) {
  auto core = engine_with_take();
  for (int i = 0; i < 50; ++i) (void)tarno_lib::edits::add_zoom(*core, 7 + 18 * i, {}, std::nullopt);
  bool back = true;
  for (auto _ : state) {
    benchmark::DoNotOptimize(back ? tarno_lib::edits::undo(*core) : tarno_lib::edits::redo(*core));
    back = !back;
  }
}
BENCHMARK(BM_EngineUndoRedo_OneHour)->Unit(benchmark::kMillisecond);

void BM_EnginePlanZoomAuto_OneHour(benchmark::State& state) {
  auto core = engine_with_take();
  for (auto _ : state) benchmark::DoNotOptimize(tarno_lib::edits::plan_zoom_auto(*core, 2.0));
}
BENCHMARK(BM_EnginePlanZoomAuto_OneHour)->Unit(benchmark::kMillisecond);

// Speech with pauses: 1.5 s of tone in every 2.3 s, over a noise floor.
mirel_audio::PcmTrack one_hour_track() {
  mirel_audio::PcmTrack track;
  track.sample_rate = 48000;
  track.channels = 1;
  const size_t n = size_t(3600) * 48000;
  track.samples.resize(n);
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> noise(-20, 20);
  for (size_t i = 0; i < n; ++i) {
    const double t = double(i) / 48000;
    const bool speaking = std::fmod(t, 2.3) < 1.5;
    const double tone = speaking ? 8000 * std::sin(t * 2 * M_PI * 220) : 0;
    track.samples[i] = int16_t(tone + noise(rng));
  }
  return track;
}

void BM_SilencePlan_OneHour(benchmark::State& state) {
  static const mirel_audio::PcmTrack track = one_hour_track();
  const mirel_audio::SilenceParams params{0.5, 0.12, 0.03, 0.003f, 3.0f};
  size_t added = 0;
  for (auto _ : state) {
    Project p;
    p.source.duration = 3600;
    auto silent = mirel_audio::detect_silence(track, params);
    added = tarno_lib::edits::add_silence_cuts(p, silent, 0.0);
    benchmark::DoNotOptimize(p.cuts.data());
  }
  state.counters["cuts"] = double(added);
}
BENCHMARK(BM_SilencePlan_OneHour)->Unit(benchmark::kMillisecond)->Iterations(3);

// The whole command body on a take folder: the WAV file read, the scan, and the cuts applied under
// the take lock (only that last step holds it).
void BM_EngineSilencePlan_OneHour(benchmark::State& state) {
  static const mirel_audio::PcmTrack track = one_hour_track();
  const auto folder = std::filesystem::temp_directory_path() / fmt::format("tarno-bench-{}", ::getpid());
  std::filesystem::create_directories(folder);
  const auto bytes = mirel_audio::wav_bytes(track);
  std::ofstream(folder / "mic.wav", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  auto core = tarno_lib::testing::test_engine();
  core->take_dir.set(folder);
  Project p;
  p.source.duration = 3600;
  p.audio = {AudioTrack{}};
  tarno_lib::testing::open_take(*core, p);
  for (auto _ : state) {
    auto plan = tarno_lib::edits::plan_silence_cuts(*core, 0.5, 0.12);
    benchmark::DoNotOptimize(plan);
    state.PauseTiming();
    (void)tarno_lib::edits::undo(*core);
    state.ResumeTiming();
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_EngineSilencePlan_OneHour)->Unit(benchmark::kMillisecond)->Iterations(3);

// The part of a silence plan that holds the take lock: 1,565 cuts merged into a one-hour take.
void BM_SilenceCutsApply_OneHour(benchmark::State& state) {
  static const auto silent = mirel_audio::detect_silence(one_hour_track(), {0.5, 0.12, 0.03, 0.003f, 3.0f});
  for (auto _ : state) {
    Project p;
    p.source.duration = 3600;
    benchmark::DoNotOptimize(tarno_lib::edits::add_silence_cuts(p, silent, 0.0));
  }
}
BENCHMARK(BM_SilenceCutsApply_OneHour)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
