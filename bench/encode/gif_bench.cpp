// A 10-second, 1000-pixel-wide, 15 fps GIF of screen-like content, made by our encoder the way the
// GIF export makes it (48 palette samples across the timeline, then every frame rendered, mapped and
// placed) and by ffmpeg's two-pass palette method (palettegen + paletteuse) on the same frames.
// Figures: file size, PSNR of every source frame against the GIF's picture at that moment, wall
// time, and peak memory (ours: what the GIF stage adds to the frame renderer; ffmpeg: its process).
// Run: build/bench/encode/bench_gif [quality=80] [seconds=10]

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
#include <sstream>
#include <string>
#include <vector>

#include "mirel_encode/gif.h"
#include "screen_frames.h"

namespace {

using mirel_encode::RgbaFrame;
using Clock = std::chrono::steady_clock;
constexpr uint32_t kWidth = 1000, kHeight = 562, kFps = 15;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

long status_kb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  }
  return 0;
}

struct Run {
  double seconds = 0;
  long peak_kb = 0;   // the process's peak
  long added_kb = 0;  // beyond the frame renderer (ours only)
};

// Our encoder in a child process, so its peak memory is its own. The child reports through a pipe.
Run run_ours(const bench::ScreenFrames& frames, uint8_t quality, const std::filesystem::path& out) {
  int fds[2];
  if (::pipe(fds) != 0) std::exit(1);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    RgbaFrame frame;
    frames.render(0, frame);  // the renderer's own memory, before the GIF stage
    const long before_kb = status_kb("VmRSS:");
    const auto start = Clock::now();
    const uint64_t n = frames.count();
    const uint64_t m = std::min<uint64_t>(n, 48);
    mirel_encode::PaletteSampler sampler(m * kWidth * kHeight);
    for (uint64_t k = 0; k < m; ++k) {
      frames.render(static_cast<uint32_t>(n >= 2 ? k * (n - 1) / (m - 1) : 0), frame);
      sampler.add_frame(frame.pixels);
    }
    mirel_encode::GifPalette palette = sampler.build(mirel_encode::gif_sample_factor(quality));
    const auto table = mirel_encode::palette_bytes(palette);
    auto stream = mirel_encode::GifStream::open(out, kWidth, kHeight, table);
    if (!stream) std::_Exit(2);
    for (uint32_t i = 0; i < n; ++i) {
      frames.render(i, frame);
      if (!stream->place(mirel_encode::map_to_palette(palette, frame), mirel_encode::gif_time_cs(i + 1, kFps)))
        std::_Exit(3);
    }
    if (!stream->finish()) std::_Exit(4);
    const double seconds = seconds_since(start);
    const long peak_kb = status_kb("VmHWM:");
    const std::string report =
        std::to_string(seconds) + " " + std::to_string(peak_kb) + " " + std::to_string(peak_kb - before_kb);
    (void)!::write(fds[1], report.data(), report.size());
    std::_Exit(0);
  }
  ::close(fds[1]);
  char buffer[128] = {};
  (void)!::read(fds[0], buffer, sizeof buffer - 1);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "our encoder failed (%d)\n", status);
    std::exit(1);
  }
  Run run;
  std::istringstream(buffer) >> run.seconds >> run.peak_kb >> run.added_kb;
  return run;
}

// ffmpeg reading the same frames as raw RGBA from a pipe. Its peak comes from wait4.
Run run_ffmpeg(const bench::ScreenFrames& frames, const std::string& filter, const std::filesystem::path& out) {
  int fds[2];
  if (::pipe(fds) != 0) std::exit(1);
  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[0], 0);
    ::close(fds[0]);
    ::close(fds[1]);
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    const std::string rate = std::to_string(kFps);
    ::execlp("ffmpeg", "ffmpeg", "-v", "error", "-f", "rawvideo", "-pix_fmt", "rgba", "-s", size.c_str(), "-r",
             rate.c_str(), "-i", "-", "-filter_complex", filter.c_str(), "-y", out.c_str(), nullptr);
    std::_Exit(127);
  }
  ::close(fds[0]);
  RgbaFrame frame;
  for (uint32_t i = 0; i < frames.count(); ++i) {
    frames.render(i, frame);
    const uint8_t* p = frame.pixels.data();
    size_t left = frame.pixels.size();
    while (left > 0) {
      const ssize_t wrote = ::write(fds[1], p, left);
      if (wrote <= 0) std::exit(1);
      p += wrote;
      left -= static_cast<size_t>(wrote);
    }
  }
  ::close(fds[1]);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  Run run;
  run.seconds = seconds_since(start);
  run.peak_kb = usage.ru_maxrss;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "ffmpeg failed (%d)\n", status);
    std::exit(1);
  }
  return run;
}

// PSNR of every source frame against the picture the GIF shows at that frame's moment (the
// middle of its slot on the GIF's own timeline), decoded by ffmpeg.
double psnr(const bench::ScreenFrames& frames, const std::filesystem::path& gif) {
  std::vector<double> durations;
  {
    const std::string command =
        "ffprobe -v error -select_streams v -show_entries packet=duration -of csv=p=0 '" + gif.string() + "'";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    double d;
    while (std::fscanf(pipe, "%lf", &d) == 1) durations.push_back(d);
    ::pclose(pipe);
  }
  double total = 0;
  for (double d : durations) total += d;
  const std::string command =
      "ffmpeg -v error -i '" + gif.string() + "' -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  std::vector<uint8_t> image(size_t{kWidth} * kHeight * 3);
  RgbaFrame source;
  double squared = 0;
  uint64_t samples = 0;
  size_t shown = 0;
  double shown_end = 0;
  bool have = false;
  for (uint32_t i = 0; i < frames.count(); ++i) {
    const double moment = (i + 0.5) * total / frames.count();
    while (!have || (moment >= shown_end && shown < durations.size())) {
      if (std::fread(image.data(), 1, image.size(), pipe) != image.size()) break;
      shown_end += durations[shown++];
      have = true;
    }
    frames.render(i, source);
    for (size_t p = 0; p < size_t{kWidth} * kHeight; ++p) {
      for (int c = 0; c < 3; ++c) {
        const double d = double(image[p * 3 + c]) - source.pixels[p * 4 + c];
        squared += d * d;
      }
    }
    samples += uint64_t{kWidth} * kHeight * 3;
  }
  ::pclose(pipe);
  return 10 * std::log10(255.0 * 255.0 / (squared / samples));
}

}  // namespace

int main(int argc, char** argv) {
  const int quality = argc > 1 ? std::atoi(argv[1]) : 80;
  const double length = argc > 2 ? std::atof(argv[2]) : 10;
  const bench::ScreenFrames frames(kWidth, kHeight, kFps, static_cast<uint32_t>(std::lround(length * kFps)));
  const auto dir = std::filesystem::temp_directory_path() / ("bench-gif-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);

  const auto render_start = Clock::now();
  RgbaFrame frame;
  for (uint32_t i = 0; i < frames.count(); ++i) frames.render(i, frame);
  const double render_seconds = seconds_since(render_start);

  struct Row {
    std::string name;
    std::filesystem::path file;
    Run run;
    double rendered_frames;  // how many frames this row rendered
  };
  std::vector<Row> rows;
  rows.push_back({"ours q" + std::to_string(quality), dir / "ours.gif",
                  run_ours(frames, static_cast<uint8_t>(quality), dir / "ours.gif"),
                  double(frames.count() + std::min<uint32_t>(frames.count(), 48))});
  rows.push_back({"ffmpeg palettegen+paletteuse", dir / "ffmpeg.gif",
                  run_ffmpeg(frames, "split[a][b];[a]palettegen[p];[b][p]paletteuse", dir / "ffmpeg.gif"),
                  double(frames.count())});
  rows.push_back({"ffmpeg, no dither, rectangles", dir / "ffmpeg-nodither.gif",
                  run_ffmpeg(frames, "split[a][b];[a]palettegen[p];[b][p]paletteuse=dither=none:diff_mode=rectangle",
                             dir / "ffmpeg-nodither.gif"),
                  double(frames.count())});

  std::printf("%u frames of %ux%u at %u fps; rendering them once takes %.2f s (in every time below)\n", frames.count(),
              kWidth, kHeight, kFps, render_seconds);
  std::printf("%-32s %10s %8s %7s %13s %8s %13s\n", "encoder", "bytes", "PSNR dB", "time s", "less render s", "peak MB",
              "GIF stage MB");
  for (const Row& row : rows) {
    const double mb = row.run.peak_kb / 1024.0;
    const double encode_only = row.run.seconds - render_seconds * row.rendered_frames / frames.count();
    std::printf("%-32s %10ju %8.2f %7.2f %13.2f %8.1f", row.name.c_str(),
                uintmax_t(std::filesystem::file_size(row.file)), psnr(frames, row.file), row.run.seconds, encode_only,
                mb);
    if (row.run.added_kb) std::printf(" %13.1f", row.run.added_kb / 1024.0);
    std::printf("\n");
  }
  const double ratio = double(rows[0].run.added_kb) / rows[1].run.peak_kb;
  std::printf("size ours/ffmpeg %.3f; GIF stage memory / ffmpeg peak %.3f (goal <= 0.25)\n",
              double(std::filesystem::file_size(rows[0].file)) / std::filesystem::file_size(rows[1].file), ratio);
  std::filesystem::remove_all(dir);
}
