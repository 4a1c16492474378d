// JPEG work of the camera: encoding each 960x540 frame on the camera thread (goal: 30 fps on one
// core with a wide margin), decoding a stored frame for an export, and the shrink of a 1280x720
// frame that precedes the encode.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "mirel_camera/frame_steps.h"
#include "mirel_camera/jpeg.h"

namespace {

// A camera-like picture: smooth shading with sensor noise, which costs the encoder more than flat
// colour does.
std::vector<uint8_t> camera_picture(uint32_t width, uint32_t height) {
  std::vector<uint8_t> pixels(size_t{width} * height * 4);
  std::mt19937 noise(7);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* p = &pixels[(size_t{y} * width + x) * 4];
      int grain = static_cast<int>(noise() % 17) - 8;
      p[0] = static_cast<uint8_t>(std::clamp<int>(x * 200 / width + grain, 0, 255));
      p[1] = static_cast<uint8_t>(std::clamp<int>(y * 180 / height + 40 + grain, 0, 255));
      p[2] = static_cast<uint8_t>(std::clamp<int>((x + y) * 255 / (width + height) + grain, 0, 255));
      p[3] = 255;
    }
  }
  return pixels;
}

void BM_EncodeJpeg960x540(benchmark::State& state) {
  auto pixels = camera_picture(960, 540);
  size_t bytes = 0;
  for (auto _ : state) {
    auto jpeg = mirel_camera::encode_jpeg(pixels, 960, 540);
    bytes = jpeg->size();
    benchmark::DoNotOptimize(jpeg);
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["jpeg_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EncodeJpeg960x540)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeJpeg960x540(benchmark::State& state) {
  auto jpeg = *mirel_camera::encode_jpeg(camera_picture(960, 540), 960, 540);
  for (auto _ : state) {
    auto image = mirel_camera::decode_jpeg(jpeg);
    benchmark::DoNotOptimize(image);
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeJpeg960x540)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Shrink1280x720(benchmark::State& state) {
  auto pixels = camera_picture(1280, 720);
  for (auto _ : state) {
    auto out = mirel_camera::scale_picture(pixels, 1280, 720, 960, 540);
    benchmark::DoNotOptimize(out);
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Shrink1280x720)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
