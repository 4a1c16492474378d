// The MP4 export of a 1080p30 take of screen-like content (an editor being typed into and
// scrolled, a moving pointer, a zoom, a framed look on a gradient): decode + composite + encode with
// x264 on 4 threads, side by side with `ffmpeg` encoding the same composed frames (all of them, read
// as raw RGBA from memory-backed storage) with the same preset, bitrate and thread count.
//
//   bench_export [seconds=10] [pairs=3]
//   bench_export --take DIR SECONDS; bench_export --ours DIR SECONDS OUT.mp4   (one side, for a profiler)
//   bench_export --convert [frames=200]   (the RGBA to YUV conversion alone, ours beside libswscale's)
//
// Both sides run pinned to the same 4 processors, each run in a fresh process (ours re-executes
// this program), pair after pair in alternating order; each run's wall time, processor time and
// peak memory, then the spread of the figures and their ratios over the pairs. The decoded frames
// of our file are hashed, so a change that should leave the pictures alone can show it did.

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include "fixtures/side_by_side.h"
#include "mirel_render/compositor.h"
#include "mirel_zoom/camera_path.h"
#include "tarno_lib/camera/take_camera.h"
#include "tarno_lib/export/export_frames.h"
#include "tarno_lib/export/mp4_export.h"
#include "tarno_lib/frame_store/frame_store_writer.h"
#include "yuv_convert.h"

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

// FNV-1a over the frames ffmpeg decodes from `file` as 8-bit 4:2:0, and how many there are.
std::pair<uint64_t, uint64_t> decoded_hash(const fs::path& file) {
  const std::string command = "ffmpeg -nostdin -v error -i '" + file.string() + "' -f rawvideo -pix_fmt yuv420p -";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {0, 0};
  uint64_t hash = 1469598103934665603ull, bytes = 0;
  std::vector<unsigned char> buffer(1 << 20);
  for (size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) {
    for (size_t i = 0; i < n; ++i) hash = (hash ^ buffer[i]) * 1099511628211ull;
    bytes += n;
  }
  ::pclose(pipe);
  return {hash, bytes / (size_t(kWidth) * kHeight * 3 / 2)};
}

// Our side, in a fresh process: the export of the take; prints the export's own wall time and how
// many frames the compositor drew only where they changed.
int ours(const fs::path& take, double seconds, const fs::path& out) {
  BenchHost host;
  if (!open_take(host, take, seconds)) return 2;
  mp4::Mp4ExportArgs args;
  args.path = out;
  args.fps = kFps;
  args.quality = 80;
  args.encoder_threads = kEncoderThreads;
  const auto start = std::chrono::steady_clock::now();
  auto result = mp4::export_mp4_run(host, args, {});
  if (!result) {
    std::fprintf(stderr, "export failed: %s\n", result.error().c_str());
    return 3;
  }
  std::printf("%.6f %ju\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
              uintmax_t(host.gpu->counters().partial_frames));
  return 0;
}

// The anchor's input, in a fresh process (not timed): every composed frame, raw.
int dump(const fs::path& take, double seconds, const fs::path& raw) {
  BenchHost host;
  if (!open_take(host, take, seconds)) return 2;
  auto context = exports::prepare_render(host, kFps, exports::CheckOrder::FramesFirst, exports::CancelTest::None);
  if (!context) return 3;
  std::ofstream out(raw, std::ios::binary);
  const uint64_t n = exports::frame_count(context->timeline, kFps);
  for (uint64_t i = 0; i < n; ++i) {
    auto frame = exports::export_frame_at(*context, i);
    if (!frame) return 4;
    out.write(reinterpret_cast<const char*>(frame->pixels.data()), std::streamsize(frame->pixels.size()));
  }
  return out ? 0 : 5;
}

// RGBA to 4:2:0 BT.709 limited range, one 1080p frame at a time on one processor: our conversion
// (as the encoder uses it) side by side with libswscale's, in the same run, alternating, on the
// take's own frames; and how far libswscale's bytes are from ours.
int convert(int rounds) {
  bench::pin_to_processors(1);
  std::vector<std::vector<uint8_t>> frames;
  for (int f = 0; f < 8; ++f) frames.push_back(screen(f * 37));
  const size_t y_bytes = size_t(kWidth) * kHeight;
  const size_t c_bytes = y_bytes / 4;
  std::vector<uint8_t> ours_out(y_bytes + 2 * c_bytes), theirs_out(y_bytes + 2 * c_bytes);
  uint8_t* ours_planes[3] = {ours_out.data(), ours_out.data() + y_bytes, ours_out.data() + y_bytes + c_bytes};
  uint8_t* theirs_planes[3] = {theirs_out.data(), theirs_out.data() + y_bytes, theirs_out.data() + y_bytes + c_bytes};
  const int strides[3] = {int(kWidth), int(kWidth / 2), int(kWidth / 2)};

  struct Side {
    const char* name;
    int flags;  // 0: ours
    SwsContext* context = nullptr;
    std::vector<double> ms;
  };
  std::vector<Side> sides = {{"ours", 0},
                             {"libswscale fast bilinear", SWS_FAST_BILINEAR},
                             {"libswscale bilinear, accurate rounding", SWS_BILINEAR | SWS_ACCURATE_RND}};
  for (Side& side : sides) {
    if (side.flags == 0) continue;
    side.context = sws_getContext(int(kWidth), int(kHeight), AV_PIX_FMT_RGBA, int(kWidth), int(kHeight),
                                  AV_PIX_FMT_YUV420P, side.flags, nullptr, nullptr, nullptr);
    if (side.context == nullptr) return 2;
    // Full-range RGB in, limited-range BT.709 out, as ours.
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(side.context, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
  }
  const auto run = [&](Side& side, const std::vector<uint8_t>& rgba, uint8_t* const planes[3]) {
    if (side.flags == 0) {
      mp4::rgba_to_i420({rgba.data(), kWidth * 4, kWidth, kHeight}, planes[0], strides[0], planes[1], strides[1],
                        planes[2], strides[2]);
    } else {
      const uint8_t* source[1] = {rgba.data()};
      const int source_stride[1] = {int(kWidth * 4)};
      sws_scale(side.context, source, source_stride, 0, int(kHeight), planes, strides);
    }
  };
  for (int r = 0; r < rounds; ++r) {
    for (size_t k = 0; k < sides.size(); ++k) {
      Side& side = sides[(k + r) % sides.size()];
      const auto& rgba = frames[r % frames.size()];
      const auto start = std::chrono::steady_clock::now();
      run(side, rgba, side.flags == 0 ? ours_planes : theirs_planes);
      side.ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
  }
  std::printf("RGBA to I420 BT.709 limited, %ux%u, one processor, %d frames a side; load %.1f\n", kWidth, kHeight,
              rounds, load_average());
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  const double ours_ms = median(sides[0].ms);
  for (Side& side : sides) {
    std::printf("  %-40s median %6.2f ms a frame", side.name, median(side.ms));
    if (side.flags != 0) {
      run(sides[0], frames[0], ours_planes);
      run(side, frames[0], theirs_planes);
      size_t differ = 0;
      int most = 0;
      for (size_t i = 0; i < ours_out.size(); ++i) {
        const int d = std::abs(int(ours_out[i]) - int(theirs_out[i]));
        differ += d != 0;
        most = std::max(most, d);
      }
      std::printf(", %.2f x ours; %.1f %% of bytes differ from ours, by %d at most", median(side.ms) / ours_ms,
                  100.0 * double(differ) / double(ours_out.size()), most);
      sws_freeContext(side.context);
    }
    std::printf("\n");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--convert") == 0)
    return convert(argc > 2 ? std::max(8, std::atoi(argv[2])) : 200);
  if (argc == 5 && std::strcmp(argv[1], "--ours") == 0) return ours(argv[2], std::atof(argv[3]), argv[4]);
  if (argc == 5 && std::strcmp(argv[1], "--dump") == 0) return dump(argv[2], std::atof(argv[3]), argv[4]);
  // A take kept for profiling one side by hand: bench_export --take DIR SECONDS, then --ours DIR ...
  if (argc == 4 && std::strcmp(argv[1], "--take") == 0) return make_take(argv[2], std::atof(argv[3])) ? 0 : 1;
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  const int pairs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const std::string cpus = bench::pin_to_processors(4);
  const fs::path dir = fs::temp_directory_path() / fmt::format("tarno-bench-export-{}", ::getpid());
  const fs::path raw = fs::path("/dev/shm") / fmt::format("tarno-bench-export-{}.rgba", ::getpid());
  fs::create_directories(dir);
  if (!make_take(dir / "take", seconds)) {
    std::fprintf(stderr, "could not write the take\n");
    return 1;
  }
  const uint32_t bitrate = mp4::bitrate_for(kWidth, kHeight, kFps, 80, std::nullopt);
  const uint64_t frames = uint64_t(std::ceil(seconds * kFps));
  const std::string self = "/proc/self/exe";
  const std::string length = fmt::format("{}", seconds);
  std::printf("%.0f s 1080p30 take, %ju frames; x264 veryfast, %u b/s, %u threads; processors %s; load %.1f\n", seconds,
              uintmax_t(frames), bitrate, kEncoderThreads, cpus.c_str(), load_average());

  const bench::ProcessRun dumped = bench::run_process({self, "--dump", (dir / "take").string(), length, raw.string()});
  if (dumped.status != 0) {
    std::fprintf(stderr, "could not dump the composed frames (%d)\n", dumped.status);
    return 1;
  }
  const std::vector<std::string> anchor_command{"ffmpeg",   "-nostdin",
                                                "-v",       "error",
                                                "-f",       "rawvideo",
                                                "-pix_fmt", "rgba",
                                                "-s",       fmt::format("{}x{}", kWidth, kHeight),
                                                "-r",       std::to_string(kFps),
                                                "-i",       raw.string(),
                                                "-c:v",     "libx264",
                                                "-preset",  "veryfast",
                                                "-b:v",     std::to_string(bitrate),
                                                "-threads", std::to_string(kEncoderThreads),
                                                "-pix_fmt", "yuv420p",
                                                "-f",       "mp4",
                                                "-y",       (dir / "anchor.mp4").string()};
  const std::vector<std::string> ours_command{self, "--ours", (dir / "take").string(), length,
                                              (dir / "out.mp4").string()};

  struct Pair {
    bench::ProcessRun ours, anchor;
    double export_seconds = 0;
  };
  std::vector<Pair> runs;
  std::optional<std::pair<uint64_t, uint64_t>> hash;
  bool same_pictures = true;
  for (int k = 0; k < pairs; ++k) {
    Pair pair;
    // Alternating order, so neither side always runs on a machine the other has just warmed.
    for (int side = 0; side < 2; ++side) {
      if ((side == 0) == (k % 2 == 0)) {
        pair.ours = bench::run_process(ours_command);
      } else {
        pair.anchor = bench::run_process(anchor_command);
      }
    }
    if (pair.ours.status != 0 || pair.anchor.status != 0) {
      std::fprintf(stderr, "failed: ours %d, ffmpeg %d\n", pair.ours.status, pair.anchor.status);
      return 1;
    }
    unsigned long long partial = 0;
    std::sscanf(pair.ours.output.c_str(), "%lf %llu", &pair.export_seconds, &partial);
    const auto decoded = decoded_hash(dir / "out.mp4");
    if (hash && *hash != decoded) same_pictures = false;
    hash = decoded;
    std::printf(
        "pair %d (%s first): ours %.2f s (export %.2f s, %llu frames drawn in part), %.1f fps, cpu %.1f ms a frame, "
        "peak %.0f MB | ffmpeg %.2f s, %.1f fps, cpu %.1f ms a frame, peak %.0f MB\n",
        k + 1, k % 2 == 0 ? "ours" : "ffmpeg", pair.ours.wall_seconds, pair.export_seconds, partial,
        double(frames) / pair.ours.wall_seconds, pair.ours.cpu_seconds * 1000 / double(frames), pair.ours.peak_mb,
        pair.anchor.wall_seconds, double(frames) / pair.anchor.wall_seconds,
        pair.anchor.cpu_seconds * 1000 / double(frames), pair.anchor.peak_mb);
    runs.push_back(std::move(pair));
  }
  std::error_code ec;
  fs::remove(raw, ec);
  fs::remove_all(dir, ec);

  std::vector<double> our_fps, export_fps, anchor_fps, fps_ratio, export_ratio, our_cpu, anchor_cpu, cpu_ratio,
      our_peak, anchor_peak, peak_ratio;
  for (const Pair& p : runs) {
    our_fps.push_back(double(frames) / p.ours.wall_seconds);
    export_fps.push_back(double(frames) / p.export_seconds);
    anchor_fps.push_back(double(frames) / p.anchor.wall_seconds);
    fps_ratio.push_back(our_fps.back() / anchor_fps.back());
    export_ratio.push_back(export_fps.back() / anchor_fps.back());
    our_cpu.push_back(p.ours.cpu_seconds * 1000 / double(frames));
    anchor_cpu.push_back(p.anchor.cpu_seconds * 1000 / double(frames));
    cpu_ratio.push_back(anchor_cpu.back() / our_cpu.back());
    our_peak.push_back(p.ours.peak_mb);
    anchor_peak.push_back(p.anchor.peak_mb);
    peak_ratio.push_back(our_peak.back() / anchor_peak.back());
  }
  std::printf("over %d pairs:\n", pairs);
  bench::print_spread("ours, whole process", our_fps, "fps");
  bench::print_spread("ours, export call only", export_fps, "fps");
  bench::print_spread("ffmpeg, whole process", anchor_fps, "fps");
  bench::print_spread("fps ours / ffmpeg (goal >= 0.8)", fps_ratio);
  bench::print_spread("fps ours (export call) / ffmpeg", export_ratio);
  bench::print_spread("cpu ours", our_cpu, "ms a frame");
  bench::print_spread("cpu ffmpeg", anchor_cpu, "ms a frame");
  bench::print_spread("cpu ffmpeg / ours", cpu_ratio);
  bench::print_spread("peak ours", our_peak, "MB");
  bench::print_spread("peak ffmpeg", anchor_peak, "MB");
  bench::print_spread("peak ours / ffmpeg (goal <= 1.2)", peak_ratio);
  std::printf("decoded frames of our file: %ju, hash %016jx%s; load %.1f\n", uintmax_t(hash->second),
              uintmax_t(hash->first), same_pictures ? "" : " (DIFFERED between runs)", load_average());
  return 0;
}
