// Clean-up of a one-hour 48 kHz mono track for each variant, and mixing throughput.

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "mirel_audio/cleanup.h"
#include "mirel_audio/mixer.h"

namespace {

using mirel_audio::PcmTrack;

// Speech-like test material: bursts of a modulated tone over steady background noise.
PcmTrack make_track(uint32_t rate, uint16_t channels, double seconds) {
  PcmTrack t{{}, rate, channels};
  const size_t frames = static_cast<size_t>(rate * seconds);
  t.samples.resize(frames * channels);
  std::mt19937 rng(1);
  std::normal_distribution<float> noise(0.0f, 300.0f);
  for (size_t f = 0; f < frames; ++f) {
    double time = static_cast<double>(f) / rate;
    bool talking = std::fmod(time, 3.0) < 2.0;
    double voice =
        talking ? 6000.0 * std::sin(2 * M_PI * 180.0 * time) * (0.6 + 0.4 * std::sin(2 * M_PI * 3 * time)) : 0;
    int16_t v = static_cast<int16_t>(std::clamp(voice + noise(rng), -32768.0, 32767.0));
    for (uint16_t c = 0; c < channels; ++c) t.samples[f * channels + c] = v;
  }
  return t;
}

const PcmTrack& hour_track() {
  static const PcmTrack track = make_track(48'000, 1, 3600.0);
  return track;
}

void BM_CleanupHour(benchmark::State& state) {
  const bool denoise = state.range(0) != 0;
  const bool level = state.range(1) != 0;
  const PcmTrack& track = hour_track();
  for (auto _ : state) {
    PcmTrack out = mirel_audio::denoise_track(track, denoise, level);
    benchmark::DoNotOptimize(out.samples.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * track.samples.size()));
  state.SetLabel(denoise && level ? "denoise-level" : denoise ? "denoise" : level ? "level" : "none");
}
BENCHMARK(BM_CleanupHour)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// A ten-minute export: a mono microphone and a stereo 44.1 kHz system track over three kept
// pieces, rendered in one-second windows.
void BM_MixTenMinutes(benchmark::State& state) {
  static const PcmTrack mic = make_track(48'000, 1, 600.0);
  static const PcmTrack system = make_track(44'100, 2, 600.0);
  std::vector<mirel_audio::MixTrack> tracks = {{&mic, 1.0f, 0.0}, {&system, 0.8f, 0.02}};
  std::vector<mirel_audio::KeptSegment> kept = {{0, 200, 1}, {210, 400, 1}, {400, 600, 1}};
  mirel_audio::MixPlan plan = mirel_audio::build_mix_segments(kept, 48'000);
  for (auto _ : state) {
    for (uint64_t at = 0; at < plan.total_frames; at += 48'000) {
      auto out = mirel_audio::mix_tracks(plan, tracks, at, std::min<uint64_t>(48'000, plan.total_frames - at));
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * plan.total_frames));
}
BENCHMARK(BM_MixTenMinutes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
