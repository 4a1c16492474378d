// Load and save of a one-hour project with a million input events, and the output-time mapping
// with 1,000 cuts and 1,000 speed regions over 10,000 calls.

#include <benchmark/benchmark.h>

#include <random>

#include "fixtures/one_hour_project.h"
#include "mirel_project/project_file.h"
#include "mirel_project/timeline.h"

namespace {

using namespace mirel_project;

const Project& shared_project() {
  static const Project project = bench_fixtures::one_hour_project();
  return project;
}

void BM_SaveProject_OneHour(benchmark::State& state) {
  const Project& p = shared_project();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = save_project(p);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["MB"] = double(bytes) / (1 << 20);
  state.SetBytesProcessed(std::int64_t(state.iterations() * bytes));
}
BENCHMARK(BM_SaveProject_OneHour)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LoadProject_OneHour(benchmark::State& state) {
  const std::string text = save_project(shared_project());
  for (auto _ : state) {
    auto loaded = load_project(text);
    if (!loaded || loaded->events.size() != 1'000'000) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(loaded);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations() * text.size()));
}
BENCHMARK(BM_LoadProject_OneHour)->Unit(benchmark::kMillisecond)->Iterations(3);

struct Edits {
  std::vector<SpeedRegion> regions;
  std::vector<Trim> cuts;
  std::vector<double> times;
};

const Edits& shared_edits() {
  static const Edits edits = [] {
    Edits e;
    std::mt19937 rng(2);
    std::uniform_real_distribution<double> at(0.0, 3600.0), len(0.1, 3.0), factor(0.25, 4.0);
    for (int i = 0; i < 1000; ++i) {
      const double s = at(rng);
      e.regions.push_back({s, s + len(rng), factor(rng)});
      const double c = at(rng);
      e.cuts.push_back({c, c + len(rng)});
    }
    for (int i = 0; i < 10'000; ++i) e.times.push_back(at(rng));
    return e;
  }();
  return edits;
}

// What the mapping costs when every call rebuilds the pieces.
void BM_OutputTime_RebuildPerCall(benchmark::State& state) {
  const Edits& e = shared_edits();
  for (auto _ : state) {
    double sum = 0.0;
    for (double t : e.times) sum += output_time(t, 3600.0, e.regions, e.cuts);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(std::int64_t(state.iterations() * e.times.size()));
}
BENCHMARK(BM_OutputTime_RebuildPerCall)->Unit(benchmark::kMillisecond);

// The pieces built once per 10,000 calls, as the exports and the subtitle writer use it.
void BM_OutputTime_Prepared(benchmark::State& state) {
  const Edits& e = shared_edits();
  for (auto _ : state) {
    const OutputTimeline timeline(3600.0, e.regions, e.cuts);
    double sum = 0.0;
    for (double t : e.times) sum += timeline.output_time(t);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(std::int64_t(state.iterations() * e.times.size()));
}
BENCHMARK(BM_OutputTime_Prepared)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
