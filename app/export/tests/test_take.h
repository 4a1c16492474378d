#pragma once
// A take for export tests: a real frame store in a folder, a project and camera path, the process's
// compositor, and a RenderHost over them standing in for the engine.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include "mirel_render/compositor.h"
#include "tarno_lib/camera/take_camera.h"
#include "tarno_lib/export/export_frames.h"
#include "tarno_lib/frame_store/frame_store_writer.h"

namespace tarno_lib::testing {

inline constexpr int64_t kTicksPerSecond = 1'000'000'000;

// The process's compositor on the software adapter; null when the machine has no usable adapter.
inline mirel_render::Compositor* shared_compositor() {
  static std::unique_ptr<mirel_render::Compositor> compositor = [] {
    setenv("EGL_PLATFORM", "surfaceless", 1);
    auto made = mirel_render::Compositor::create();
    return made ? std::move(*made) : nullptr;
  }();
  return compositor.get();
}

#define TARNO_REQUIRE_COMPOSITOR() \
  if (::tarno_lib::testing::shared_compositor() == nullptr) GTEST_SKIP() << "no usable GPU adapter on this machine"

// BGRA pixels of one stored frame.
using Painter = std::function<void(std::vector<uint8_t>& bgra, uint32_t width, uint32_t height)>;

inline Painter solid_bgra(uint8_t r, uint8_t g, uint8_t b) {
  return [=](std::vector<uint8_t>& px, uint32_t, uint32_t) {
    for (size_t i = 0; i < px.size(); i += 4) {
      px[i] = b;
      px[i + 1] = g;
      px[i + 2] = r;
      px[i + 3] = 255;
    }
  };
}

struct StoredFrame {
  double seconds = 0.0;  // after the take's start
  Painter paint;
};

// Writes the frames into a frame store in `dir` with the take starting at `start_tick`.
inline std::shared_ptr<frame_store::FrameStore> make_store(const std::filesystem::path& dir, uint32_t width,
                                                           uint32_t height, int64_t start_tick,
                                                           const std::vector<StoredFrame>& frames) {
  auto writer = frame_store::create(dir);
  if (!writer) {
    ADD_FAILURE() << writer.error();
    return nullptr;
  }
  for (const auto& f : frames) {
    mirel_capture::CapturedFrame frame;
    frame.width = width;
    frame.height = height;
    std::vector<uint8_t> pixels(size_t{width} * height * 4);
    f.paint(pixels, width, height);
    frame.pixels = std::move(pixels);
    frame.timestamp = start_tick + static_cast<int64_t>(f.seconds * kTicksPerSecond);
    if (auto appended = frame_store::append_frame(*writer, std::move(frame)); !appended) {
      ADD_FAILURE() << appended.error();
      return nullptr;
    }
  }
  auto store = frame_store::finish(std::move(*writer));
  if (!store) {
    ADD_FAILURE() << store.error();
    return nullptr;
  }
  return *store;
}

// A project of a take of this size and length on an opaque black backdrop, without padding.
inline mirel_project::Project plain_project(uint32_t width, uint32_t height, double duration) {
  mirel_project::Project p;
  p.source.width = width;
  p.source.height = height;
  p.source.fps = 30;
  p.source.duration = duration;
  p.frame.background.value = mirel_project::Background::Solid{{0, 0, 0, 1}};
  return p;
}

class TestHost : public exports::RenderHost {
 public:
  mirel_project::Project project;
  std::shared_ptr<frame_store::FrameStore> frames;
  std::optional<std::filesystem::path> dir;
  mirel_render::Compositor* gpu = shared_compositor();
  std::shared_ptr<camera::TakeCamera> camera;
  int64_t start_tick = 5 * kTicksPerSecond;
  bool open = true;
  std::atomic<bool> cancel{false};
  std::optional<std::string> backdrop;
  int backdrops_applied = 0;

  mirel_platform::Result<exports::ExportSnapshot> export_snapshot() override {
    if (!open || frames == nullptr) return std::unexpected(std::string(exports::kNoRecording));
    return exports::ExportSnapshot{project, {}, frames, start_tick};
  }
  mirel_render::Compositor* compositor() override { return gpu; }
  void apply_backdrop(const mirel_project::Background& background) override {
    ++backdrops_applied;
    exports::apply_backdrop(backdrop, *gpu, background,
                            [](const std::string& path) -> mirel_platform::Result<mirel_camera::CameraImage> {
                              return std::unexpected("cannot read " + path);
                            });
  }
  std::shared_ptr<camera::TakeCamera> camera_track() override { return camera; }
  std::optional<std::filesystem::path> take_dir() override { return dir; }
  std::atomic<bool>& export_cancel() override { return cancel; }
  int64_t tick_frequency() const override { return kTicksPerSecond; }
};

// The RGBA pixel at (x, y) of a frame.
inline std::array<uint8_t, 4> pixel(const exports::RgbaFrame& frame, uint32_t x, uint32_t y) {
  const size_t at = (size_t{y} * frame.width + x) * 4;
  return {frame.pixels[at], frame.pixels[at + 1], frame.pixels[at + 2], frame.pixels[at + 3]};
}

}  // namespace tarno_lib::testing
