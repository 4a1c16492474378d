// The real start-up with a take open for editing once the engine is up: a 4-second take of a
// synthetic desktop (a window whose content changes and a pointer moving across it) written through
// the frame store into the folder named by TARNO_CHECK_TAKE, laid out as a recorded take.
// With TARNO_CHECK_CAPTIONS set, the take also has a voice-like microphone track, and the speech
// models are a generated model with random weights served by a loopback HTTPS server. With
// TARNO_CHECK_CAMERA set, it has a camera track shown as a bubble in the top left corner.
// With TARNO_CHECK_MOTION set to WIDTHxHEIGHT:SECONDS (say 1920x1080:60) the take is instead a
// longer one at 60 frames a second for playback: a window moving over the desktop with the pointer
// on it, two zooms, the studio frame and a microphone track.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "mirel_audio/wav_writer.h"
#include "mirel_camera/camera_track_writer.h"
#include "mirel_camera/jpeg.h"
#include "mirel_desktop/app_handle.h"
#include "mirel_platform/log.h"
#include "mirel_project/project.h"
#include "mirel_zoom/edit.h"
#include "support/test_models.h"
#include "tarno_lib/camera/take_camera.h"
#include "tarno_lib/edits/look_edits.h"
#include "tarno_lib/engine/engine_core.h"
#include "tarno_lib/frame_store/frame_store_writer.h"
#include "tarno_lib/main/run.h"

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
mirel_platform::Status write_voice(const std::filesystem::path& path, double seconds = kSeconds) {
  std::mt19937 rng(5);
  std::normal_distribution<float> noise(0.0f, 1.0f);
  std::vector<int16_t> samples(static_cast<size_t>(seconds * 48000));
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

// A camera track of a flat magenta picture, ten a second, shown in the top left corner.
mirel_platform::Status write_camera(const std::filesystem::path& dir, mirel_project::Project& project) {
  constexpr uint32_t kSide = 96;
  std::vector<uint8_t> bgra(size_t{kSide} * kSide * 4);
  for (size_t i = 0; i < bgra.size(); i += 4) {
    bgra[i] = 200;
    bgra[i + 1] = 40;
    bgra[i + 2] = 200;
    bgra[i + 3] = 255;
  }
  auto jpeg = mirel_camera::encode_jpeg(bgra, kSide, kSide);
  if (!jpeg) return std::unexpected(jpeg.error());
  auto writer = mirel_camera::CameraTrackWriter::create((dir / tarno_lib::camera::kTrackFileName).string());
  if (!writer) return std::unexpected(writer.error());
  for (int i = 0; i <= int(kSeconds * 10); ++i)
    if (auto written = writer->write_frame(i / 10.0, *jpeg); !written) return std::unexpected(written.error());
  if (auto finished = std::move(*writer).finish(); !finished) return std::unexpected(finished.error());
  mirel_project::CameraOverlay bubble;
  bubble.corner = mirel_project::CameraCorner::top_left;
  bubble.auto_place = false;
  project.camera = bubble;
  return {};
}

mirel_platform::Result<tarno_lib::Take> make_take(const std::filesystem::path& dir) {
  auto writer = tarno_lib::frame_store::create(dir);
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
  take.project.source = {dir.string(), kWidth, kHeight, 30.0, kSeconds};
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
  if (std::getenv("TARNO_CHECK_CAMERA"))
    if (auto camera = write_camera(dir, take.project); !camera) return std::unexpected(camera.error());
  take.frames = std::move(*store);
  take.start_tick = kStartTick;
  return take;
}

struct Motion {
  uint32_t width = 0;
  uint32_t height = 0;
  double seconds = 0;
};

std::optional<Motion> motion() {
  const char* text = std::getenv("TARNO_CHECK_MOTION");
  Motion m;
  if (text == nullptr || std::sscanf(text, "%ux%u:%lf", &m.width, &m.height, &m.seconds) != 3) return std::nullopt;
  if (m.width < 64 || m.height < 64 || m.width > 3840 || m.height > 2160 || !(m.seconds >= 1 && m.seconds <= 600))
    return std::nullopt;
  return m;
}

// The playback take: each frame moves the window (and the pointer on it) along a slow loop over a
// plain gradient desktop, so every stored frame differs from the one before.
mirel_platform::Result<tarno_lib::Take> make_motion_take(const std::filesystem::path& dir, const Motion& m) {
  constexpr double kFps = 60.0;
  const int w = static_cast<int>(m.width);
  const int h = static_cast<int>(m.height);
  const int frames = static_cast<int>(m.seconds * kFps);
  std::vector<uint8_t> desktop(size_t(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &desktop[(size_t(y) * w + x) * 4];
      p[0] = 140;
      p[1] = uint8_t(60 + y * 80 / h);
      p[2] = uint8_t(20 + x * 40 / w);
      p[3] = 255;
    }
  const auto rect = [&](std::vector<uint8_t>& px, int x0, int y0, int x1, int y1, Rgb c) {
    for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(w, x1); ++x) {
        uint8_t* p = &px[(size_t(y) * w + x) * 4];
        p[0] = c.b;
        p[1] = c.g;
        p[2] = c.r;
        p[3] = 255;
      }
  };
  const int ww = w / 2;
  const int wh = h / 2;
  const auto window_at = [&](int i) {
    const double a = 2 * M_PI * i / (kFps * 12);
    return std::pair<int, int>{int((w - ww) * (0.5 + 0.45 * std::sin(a))),
                               int((h - wh) * (0.5 + 0.4 * std::sin(2 * a)))};
  };

  auto writer = tarno_lib::frame_store::create(dir);
  if (!writer) return std::unexpected(writer.error());
  tarno_lib::Take take;
  std::vector<uint8_t> px = desktop;
  for (int i = 0; i < frames; ++i) {
    const auto [x, y] = window_at(i);
    if (i > 0) {
      const auto [ox, oy] = window_at(i - 1);
      for (int row = std::max(0, oy); row < std::min(h, oy + wh); ++row)
        std::memcpy(&px[(size_t(row) * w + ox) * 4], &desktop[(size_t(row) * w + ox) * 4], size_t(ww) * 4);
    }
    rect(px, x, y, x + ww, y + wh, {244, 244, 246});
    rect(px, x, y, x + ww, y + wh / 12, {210, 212, 218});
    for (int row = 0; row < 8; ++row)
      rect(px, x + ww / 10, y + wh / 6 + row * wh / 11, x + ww / 10 + (ww / 3 + (row * 97 + i) % (ww / 2)),
           y + wh / 6 + row * wh / 11 + wh / 30, {60, 64, 72});
    const int cx = x + ww * 2 / 3;
    const int cy = y + wh * 2 / 3;
    rect(px, cx, cy, cx + 14, cy + 20, {0, 0, 0});
    mirel_capture::CapturedFrame frame;
    frame.width = m.width;
    frame.height = m.height;
    frame.pixels = px;
    frame.timestamp = kStartTick + int64_t(i / kFps * kTicksPerSecond);
    if (auto appended = tarno_lib::frame_store::append_frame(*writer, std::move(frame)); !appended)
      return std::unexpected(appended.error());
    take.project.events.push_back(
        {mirel_project::InputEvent::Move{i / kFps, {(cx + 4.0) / m.width, (cy + 6.0) / m.height}}});
  }
  auto store = tarno_lib::frame_store::finish(std::move(*writer));
  if (!store) return std::unexpected(store.error());

  take.project.source = {dir.string(), m.width, m.height, kFps, frames / kFps};
  using mirel_project::ZoomKeyframe;
  const double d = frames / kFps;
  take.project.zooms.push_back(ZoomKeyframe{d * 0.1, d * 0.3, 1.8, {}, 0.25, mirel_project::ZoomStyle::Smooth});
  take.project.zooms.push_back(ZoomKeyframe{d * 0.5, d * 0.75, 2.2, {}, 0.25, mirel_project::ZoomStyle::Smooth});
  tarno_lib::edits::set_frame_preset(take.project, "studio");
  take.camera_path = mirel_zoom::edit::plan_project_camera_path(take.project);
  if (auto voice = write_voice(dir / "mic.wav", frames / kFps); !voice) return std::unexpected(voice.error());
  take.project.audio = {mirel_project::AudioTrack{mirel_project::AudioSource::mic}};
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
  tarno_lib::run(
      [real](std::shared_ptr<tarno_lib::Runtime> runtime) {
        auto content = real(std::move(runtime));
        const char* dir = std::getenv("TARNO_CHECK_TAKE");
        auto* core = std::get_if<std::shared_ptr<tarno_lib::EngineCore>>(&content);
        if (core && dir) {
          const auto moving = motion();
          auto take = moving ? make_motion_take(dir, *moving) : make_take(dir);
          if (!take) {
            MLOG_ERROR("tarno_lib", "check take: {}", take.error());
          } else {
            (*core)->take_dir.set(std::filesystem::path(dir));
            (*core)->take.install(std::move(*take));
            MLOG_INFO("tarno_lib", "check take open");
          }
        }
        return content;
      },
      models);
}
