// The real start-up with a take open for editing once the engine is up: a 4-second take of a
// synthetic desktop (a window whose content changes and a pointer moving across it) written through
// the frame store into the folder named by TARNO_CHECK_TAKE.
// With TARNO_CHECK_CAPTIONS set, the take also has a voice-like microphone track, and the speech
// models are a generated model with random weights served by a loopback HTTPS server.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "mirel_audio/wav_writer.h"
#include "mirel_desktop/app_handle.h"
#include "mirel_platform/log.h"
#include "mirel_project/project.h"
#include "mirel_zoom/edit.h"
#include "tarno_lib/engine/engine_core.h"
#include "tarno_lib/frame_store/frame_store_writer.h"
#include "support/test_models.h"
#include "tarno_lib/run.h"

namespace {

constexpr uint32_t kWidth = 1280;
constexpr uint32_t kHeight = 720;
constexpr double kSeconds = 4.0;
constexpr int kFrames = 16;
constexpr int64_t kTicksPerSecond = 1'000'000'000;
constexpr int64_t kStartTick = 5 * kTicksPerSecond;

struct Rgb {
  uint8_t r, g, b;
};

void fill(std::vector<uint8_t>& px, int x0, int y0, int x1, int y1, Rgb c) {
  for (int y = std::max(0, y0); y < std::min<int>(kHeight, y1); ++y) {
    for (int x = std::max(0, x0); x < std::min<int>(kWidth, x1); ++x) {
      uint8_t* p = &px[(size_t(y) * kWidth + x) * 4];
      p[0] = c.b;
      p[1] = c.g;
      p[2] = c.r;
      p[3] = 255;
    }
  }
}

// Frame i: a blue desktop, a light window with a title bar, rows of "text" that fill in one by one,
// a red button and the pointer on its way to it.
std::vector<uint8_t> paint(int i) {
  std::vector<uint8_t> px(size_t{kWidth} * kHeight * 4);
  for (uint32_t y = 0; y < kHeight; ++y) fill(px, 0, y, kWidth, y + 1, {20, uint8_t(60 + y * 80 / kHeight), 140});
  fill(px, 160, 90, 1120, 630, {244, 244, 246});
  fill(px, 160, 90, 1120, 130, {210, 212, 218});
  for (int row = 0; row <= i && row < 10; ++row)
    fill(px, 200, 170 + row * 36, 200 + 300 + (row * 97) % 400, 190 + row * 36, {60, 64, 72});
  fill(px, 900, 540, 1060, 590, {229, 72, 77});
  const int cx = 240 + i * (960 - 240) / (kFrames - 1);
  const int cy = 200 + i * (565 - 200) / (kFrames - 1);
  fill(px, cx, cy, cx + 14, cy + 20, {0, 0, 0});
  fill(px, cx + 2, cy + 2, cx + 11, cy + 16, {255, 255, 255});
  return px;
}

// A steady tone with noise, loud enough for the recogniser to listen to.
mirel_platform::Status write_voice(const std::filesystem::path& path) {
  std::mt19937 rng(5);
  std::normal_distribution<float> noise(0.0f, 1.0f);
  std::vector<int16_t> samples(static_cast<size_t>(kSeconds * 48000));
  for (size_t i = 0; i < samples.size(); ++i) {
    const double t = i / 48000.0;
    samples[i] = static_cast<int16_t>(0.3 * 32767 * (0.6 * std::sin(2 * M_PI * 170 * t) + 0.2 * noise(rng)));
  }
  auto writer = mirel_audio::WavWriter::create(path, 48000, 1);
  if (!writer) return std::unexpected(writer.error());
  if (auto written = writer->write_samples(samples); !written) return std::unexpected(written.error());
  if (auto finished = std::move(*writer).finish(); !finished) return std::unexpected(finished.error());
  return {};
}

bool with_captions() { return std::getenv("TARNO_CHECK_CAPTIONS") != nullptr; }

mirel_platform::Result<tarno_lib::Take> make_take(const std::filesystem::path& dir) {
  auto writer = tarno_lib::frame_store::create(dir / "frames");
  if (!writer) return std::unexpected(writer.error());
  for (int i = 0; i < kFrames; ++i) {
    mirel_capture::CapturedFrame frame;
    frame.width = kWidth;
    frame.height = kHeight;
    frame.pixels = paint(i);
    frame.timestamp = kStartTick + int64_t(i * kSeconds / kFrames * kTicksPerSecond);
    if (auto appended = tarno_lib::frame_store::append_frame(*writer, std::move(frame)); !appended)
      return std::unexpected(appended.error());
  }
  auto store = tarno_lib::frame_store::finish(std::move(*writer));
  if (!store) return std::unexpected(store.error());

  tarno_lib::Take take;
  take.project.source = {(dir / "frames").string(), kWidth, kHeight, 30.0, kSeconds};
  for (int i = 0; i < 120; ++i) {
    const double t = i / 30.0;
    take.project.events.push_back({mirel_project::InputEvent::Move{
        t, {(240 + t / kSeconds * 720) / kWidth, (200 + t / kSeconds * 365) / kHeight}}});
  }
  take.project.events.push_back({mirel_project::InputEvent::Click{3.8, {980.0 / kWidth, 565.0 / kHeight}}});
  take.camera_path = mirel_zoom::edit::plan_project_camera_path(take.project);
  if (with_captions()) {
    if (auto voice = write_voice(dir / "mic.wav"); !voice) return std::unexpected(voice.error());
    take.project.audio = {mirel_project::AudioTrack{mirel_project::AudioSource::mic}};
  }
  take.frames = std::move(*store);
  take.start_tick = kStartTick;
  return take;
}

}  // namespace

int main() {
  auto real = tarno_lib::engine_factory();
  tarno_lib::AfterSetup models = nullptr;
  if (const char* dir = std::getenv("TARNO_CHECK_TAKE"); dir && with_captions()) {
    models = [dir = std::filesystem::path(dir)](mirel_desktop::AppHandle& app) {
      e2e::serve_test_models(app, dir / "model-server");
    };
  }
  tarno_lib::run([real](std::shared_ptr<tarno_lib::Runtime> runtime) {
    auto content = real(std::move(runtime));
    const char* dir = std::getenv("TARNO_CHECK_TAKE");
    auto* core = std::get_if<std::shared_ptr<tarno_lib::EngineCore>>(&content);
    if (core && dir) {
      auto take = make_take(dir);
      if (!take) {
        MLOG_ERROR("tarno_lib", "check take: {}", take.error());
      } else {
        (*core)->take_dir.set(std::filesystem::path(dir));
        (*core)->take.install(std::move(*take));
        MLOG_INFO("tarno_lib", "check take open");
      }
    }
    return content;
  }, models);
}
