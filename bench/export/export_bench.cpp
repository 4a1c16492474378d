// The MP4 export of a 30-second 1080p30 take of screen-like content (an editor being typed into
// and scrolled, a moving pointer, a zoom, a framed look on a gradient), decode + composite + encode
// with x264 on 4 threads, side by side with `ffmpeg` encoding the same composed frames with the same
// preset and bitrate (encode only, reading raw RGBA from memory-backed storage).
//
//   bench_export [seconds]      (default 30; the ffmpeg anchor encodes the first 10 s of frames)
//
// Each side runs in its own process, so the peak memory reported is that export's alone.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "fixtures/process_usage.h"
#include "mirel_render/compositor.h"
#include "mirel_zoom/camera_path.h"
#include "tarno_lib/camera/take_camera.h"
#include "tarno_lib/export/export_frames.h"
#include "tarno_lib/export/mp4_export.h"
#include "tarno_lib/frame_store/frame_store_writer.h"

namespace {

namespace fs = std::filesystem;
using namespace tarno_lib;

constexpr uint32_t kWidth = 1920;
constexpr uint32_t kHeight = 1080;
constexpr uint32_t kFps = 30;
constexpr int64_t kTicks = 1'000'000'000;
constexpr uint32_t kEncoderThreads = 4;

void fill(std::vector<uint8_t>& px, int x0, int y0, int w, int h, uint32_t bgra) {
  for (int y = std::max(0, y0); y < std::min<int>(kHeight, y0 + h); ++y)
    for (int x = std::max(0, x0); x < std::min<int>(kWidth, x0 + w); ++x)
      std::memcpy(&px[(size_t(y) * kWidth + x) * 4], &bgra, 4);
}

// Frame f of the take: a desktop, an editor window whose text grows by two characters a frame and
// scrolls by a line every 4 s, and a pointer that wanders over it.
std::vector<uint8_t> screen(int f) {
  std::vector<uint8_t> px(size_t(kWidth) * kHeight * 4);
  fill(px, 0, 0, kWidth, kHeight, 0xFF3A506B);
  fill(px, 120, 60, 1680, 960, 0xFFF4F4F2);
  fill(px, 120, 60, 1680, 36, 0xFFD8D8D8);
  const int typed = 2 * f;
  const int scroll = f / (4 * kFps);
  for (int line = 0; line < 30; ++line) {
    const int text_line = line + scroll;
    const int chars = std::min(110, std::max(0, typed - text_line * 110));
    for (int c = 0; c < chars; ++c) {
      const uint32_t hash = (uint32_t(text_line) * 2654435761u) ^ (uint32_t(c) * 40503u);
      if (hash % 7 == 0) continue;  // a space
      fill(px, 160 + c * 14, 120 + line * 30, 10, 16, hash % 5 == 0 ? 0xFF2050A0 : 0xFF202020);
    }
  }
  const int px_x = 400 + int(600 * (0.5 + 0.5 * std::sin(f * 0.021)));
  const int px_y = 300 + int(400 * (0.5 + 0.5 * std::cos(f * 0.017)));
  for (int row = 0; row < 20; ++row) fill(px, px_x, px_y + row, std::max(1, row * 2 / 3), 1, 0xFF000000);
  return px;
}

mirel_project::Project project(double seconds) {
  mirel_project::Project p;
  p.source = {"", kWidth, kHeight, double(kFps), seconds};
  p.frame.background.value = mirel_project::Background::Gradient{{0.15F, 0.2F, 0.45F, 1}, {0.5F, 0.2F, 0.4F, 1}, 45};
  p.frame.padding = 0.05;
  p.frame.corner_radius = 0.012;
  p.frame.shadow = {{0, 0.008}, 0.022, {0, 0, 0, 1}, 0.5};
  for (int i = 0; i < int(seconds * 10); ++i)
    p.events.push_back({mirel_project::InputEvent::Move{i / 10.0, {0.5 + 0.3 * std::sin(i * 0.07), 0.5}}});
  p.zooms.push_back(
      {seconds * 0.3, seconds * 0.6, 1.6, {mirel_project::ZoomMode::Auto{}}, 0.25, mirel_project::ZoomStyle::Smooth});
  return p;
}

class BenchHost : public exports::RenderHost {
 public:
  mirel_project::Project project_copy;
  mirel_zoom::CameraPath path;
  std::shared_ptr<frame_store::FrameStore> frames;
  std::unique_ptr<mirel_render::Compositor> gpu;
  std::optional<std::string> backdrop;
  std::atomic<bool> cancel{false};

  mirel_platform::Result<exports::ExportSnapshot> export_snapshot() override {
    return exports::ExportSnapshot{project_copy, path, frames, 0};
  }
  mirel_render::Compositor* compositor() override { return gpu.get(); }
  void apply_backdrop(const mirel_project::Background&) override {}
  std::shared_ptr<camera::TakeCamera> camera_track() override { return nullptr; }
  std::optional<fs::path> take_dir() override { return std::nullopt; }
  std::atomic<bool>& export_cancel() override { return cancel; }
  int64_t tick_frequency() const override { return kTicks; }
};

bool open_take(BenchHost& host, const fs::path& dir, double seconds) {
  host.project_copy = project(seconds);
  host.path = mirel_zoom::plan_camera_path(host.project_copy.events, host.project_copy.zooms, seconds, 60,
                                           host.project_copy.zoom_config);
  auto store = frame_store::FrameStore::open(dir);
  if (!store) return false;
  host.frames = *store;
  setenv("EGL_PLATFORM", "surfaceless", 0);
  auto gpu = mirel_render::Compositor::create();
  if (!gpu) {
    std::fprintf(stderr, "no compositor: %s\n", gpu.error().c_str());
    return false;
  }
  host.gpu = std::move(*gpu);
  return true;
}

bool make_take(const fs::path& dir, double seconds) {
  auto writer = frame_store::create(dir);
  if (!writer) return false;
  for (int f = 0; f < int(seconds * kFps); ++f) {
    mirel_capture::CapturedFrame frame{screen(f), int64_t(f) * kTicks / kFps, kWidth, kHeight};
    if (!frame_store::append_frame(*writer, std::move(frame))) return false;
  }
  return bool(frame_store::finish(std::move(*writer)));
}

struct Measured {
  double seconds = 0;
  double cpu_seconds = 0;  // user and system, all threads
  long peak_kb = 0;
  int status = -1;
};

// Runs `body` in a child process and measures its wall and processor time and peak memory.
template <class Body>
Measured in_child(Body&& body) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return {seconds, ::cpu_seconds(usage), usage.ru_maxrss,
          WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 30.0;
  const double anchor_seconds = std::min(seconds, 10.0);
  const fs::path dir = fs::temp_directory_path() / fmt::format("tarno-bench-export-{}", ::getpid());
  const fs::path raw = fs::path("/dev/shm") / fmt::format("tarno-bench-export-{}.rgba", ::getpid());
  fs::create_directories(dir);
  if (!make_take(dir / "take", seconds)) {
    std::fprintf(stderr, "could not write the take\n");
    return 1;
  }
  const uint32_t bitrate = mp4::bitrate_for(kWidth, kHeight, kFps, 80, std::nullopt);
  const uint64_t frames = uint64_t(seconds * kFps);

  // Ours: decode, composite and encode into an MP4 file.
  const Measured ours = in_child([&] {
    BenchHost host;
    if (!open_take(host, dir / "take", seconds)) return 2;
    mp4::Mp4ExportArgs args;
    args.path = dir / "out.mp4";
    args.fps = kFps;
    args.quality = 80;
    args.encoder_threads = kEncoderThreads;
    auto result = mp4::export_mp4_run(host, args, {});
    if (!result) std::fprintf(stderr, "export failed: %s\n", result.error().c_str());
    return result ? 0 : 3;
  });

  // The anchor's input: the same composed frames, raw (not timed).
  const uint64_t anchor_frames = uint64_t(anchor_seconds * kFps);
  const Measured dumped = in_child([&] {
    BenchHost host;
    if (!open_take(host, dir / "take", seconds)) return 2;
    auto context = exports::prepare_render(host, kFps, exports::CheckOrder::FramesFirst, exports::CancelTest::None);
    if (!context) return 3;
    std::ofstream out(raw, std::ios::binary);
    for (uint64_t i = 0; i < anchor_frames; ++i) {
      auto frame = exports::export_frame_at(*context, i);
      if (!frame) return 4;
      out.write(reinterpret_cast<const char*>(frame->pixels.data()), std::streamsize(frame->pixels.size()));
    }
    return out ? 0 : 5;
  });
  const std::string command = fmt::format(
      "ffmpeg -nostdin -v error -f rawvideo -pix_fmt rgba -s {}x{} -r {} -i {} -c:v libx264 -preset veryfast "
      "-b:v {} -threads {} -pix_fmt yuv420p -f mp4 -y {}",
      kWidth, kHeight, kFps, raw.string(), bitrate, kEncoderThreads, (dir / "anchor.mp4").string());
  const Measured anchor = dumped.status == 0 ? in_child([&] {
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    return 127;
  })
                                             : Measured{};
  std::error_code ec;
  fs::remove(raw, ec);
  fs::remove_all(dir, ec);

  if (ours.status != 0 || anchor.status != 0) {
    std::fprintf(stderr, "failed: ours %d, dump %d, ffmpeg %d\n", ours.status, dumped.status, anchor.status);
    return 1;
  }
  const double our_fps = double(frames) / ours.seconds;
  const double anchor_fps = double(anchor_frames) / anchor.seconds;
  const double our_cpu_ms = ours.cpu_seconds * 1000 / double(frames);
  const double anchor_cpu_ms = anchor.cpu_seconds * 1000 / double(anchor_frames);
  std::printf(
      "export  %.0f s 1080p30 take, x264 veryfast %u threads, %u b/s: %.2f s, %.1f fps, cpu %.1f ms a frame, peak %.0f "
      "MB\n",
      seconds, kEncoderThreads, bitrate, ours.seconds, our_fps, our_cpu_ms, double(ours.peak_kb) / 1024);
  std::printf(
      "ffmpeg  same composed frames (%.0f s), raw RGBA in, encode only: %.2f s, %.1f fps, cpu %.1f ms a frame, peak "
      "%.0f MB\n",
      anchor_seconds, anchor.seconds, anchor_fps, anchor_cpu_ms, double(anchor.peak_kb) / 1024);
  // On a loaded machine the wall ratio moves with the load; the processor time a frame moves less.
  std::printf("ratio   %.2f (goal >= 0.70); processor time a frame, ffmpeg's over ours: %.2f\n", our_fps / anchor_fps,
              anchor_cpu_ms / our_cpu_ms);
  return 0;
}
