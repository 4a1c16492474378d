// A whole take of a changing 1080p screen at 60 fps through the recording engine, with the microphone
// and the system sound: the CPU the recording process spends per recorded second (capture, frame store,
// sound and input), its peak memory, the frames dropped on the way to the store, and how far the
// recorded picture and sound sit apart. For that last figure a second process flashes the screen white
// every 2 s and plays a click into the system output at the moment the click is heard, and the flash
// and the click are looked up in the take's frames and system.wav: picture minus sound over the whole
// take and in its first and last minute, and how long each sound file runs against the take.
//
// Needs the test services (scripts/services.sh start DIR; . DIR/env). The recording process keeps to
// the first N processors (4 unless given), which processes of the bench's own keep busy (S spinning
// on each, 2 unless given; 0 for a quiet run); the scene keeps to the two processors after them, so
// that the reference stays on time.
// Run: build/bench/recording/bench_recording [seconds] [processors] [spinners per processor]

#include <pulse/error.h>
#include <pulse/simple.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include "fixtures/process_usage.h"
#include "fixtures/striped_window.h"

#include "mirel_audio/wav.h"
#include "mirel_platform/log.h"
#include "mirel_platform/perf_counter.h"
#include "tarno_lib/engine/capture_settings.h"
#include "tarno_lib/engine/engine_core.h"
#include "tarno_lib/frame_store/frame_store.h"
#include "tarno_lib/runtime.h"
#include "tarno_lib/session/recording.h"
#include "tarno_lib/session/take_folders.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kRate = 48000;
constexpr double kFlashEvery = 2.0;    // seconds
constexpr double kFlashLength = 0.15;  // seconds

using mirel_platform::perf_counter::now_ticks;

// The scene, in a process of its own: a patterned 960x540 window crossing the screen every 8 ms, a
// white full-screen flash (changing all the while) every kFlashEvery seconds, and a click in the system
// output when each flash shows. The sound runs as one stream of silence with the clicks in it; a flash
// is shown when the sound server says its click is being played.
[[noreturn]] void run_scene(const char* sink) {
  std::atomic<int64_t> flash_at{0};
  std::thread sound([&] {
    pa_sample_spec format{PA_SAMPLE_S16LE, kRate, 2};
    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(kRate / 100 * 4);  // 10 ms
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(-1);
    attr.fragsize = uint32_t(-1);
    int error = 0;
    pa_simple* out =
        pa_simple_new(nullptr, "recording bench", PA_STREAM_PLAYBACK, sink, "clicks", &format, nullptr, &attr, &error);
    if (!out) {
      std::fprintf(stderr, "scene: no sound stream: %s\n", pa_strerror(error));
      _exit(2);
    }
    constexpr int kChunk = kRate / 200;  // 5 ms
    std::vector<int16_t> chunk(kChunk * 2);
    const uint64_t every = uint64_t(kFlashEvery * kRate);
    for (uint64_t written = 0;; written += kChunk) {
      const uint64_t phase = (written + every / 2) % every;  // the first click half a period in
      const bool click = phase < uint64_t(kChunk);
      for (int i = 0; i < kChunk; ++i) {
        const int16_t v = click && i < kRate / 400 ? ((i / 12) % 2 ? 30000 : -30000) : 0;  // 2.5 ms, 2 kHz
        chunk[size_t(i) * 2] = chunk[size_t(i) * 2 + 1] = v;
      }
      if (pa_simple_write(out, chunk.data(), chunk.size() * 2, &error) < 0) _exit(2);
      if (click) {
        // The click is the first sample of the chunk just queued: it plays after everything queued
        // before it, which is the stream's latency less this chunk.
        const pa_usec_t latency = pa_simple_get_latency(out, &error);
        const int64_t ahead = int64_t(latency) * 1000 - int64_t(kChunk) * 1'000'000'000 / kRate;
        flash_at.store(now_ticks() + std::max<int64_t>(ahead, 0));
      }
    }
  });

  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const int w = s->width_in_pixels, h = s->height_in_pixels;
  constexpr int kW = 960, kH = 540;
  const xcb_window_t mover = map_striped_window(c, s, kW, kH);
  const xcb_window_t flash = xcb_generate_id(c);
  const uint32_t flash_values[] = {0xFFFFFF, 1};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, flash, s->root, 0, 0, w, h, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    s->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, flash_values);
  xcb_flush(c);

  int64_t shown_at = 0;
  for (uint32_t i = 0;; ++i) {
    const int64_t now = now_ticks();
    const int64_t due = flash_at.load();
    if (due != 0 && now >= due) {
      flash_at.store(0);
      xcb_map_window(c, flash);
      shown_at = now;
    } else if (shown_at != 0 && now - shown_at > int64_t(kFlashLength * 1e9)) {
      xcb_unmap_window(c, flash);
      shown_at = 0;
    } else if (shown_at != 0) {
      // The flash flickers between two whites, so the screen keeps changing under it.
      const uint32_t colour = i % 2 ? 0xFFFFFF : 0xF8F8F8;
      xcb_change_window_attributes(c, flash, XCB_CW_BACK_PIXEL, &colour);
      xcb_clear_area(c, 0, flash, 0, 0, 0, 0);
    }
    const int span_x = w - kW, span_y = h - kH;
    const int px = int((i * 4) % uint32_t(2 * span_x)), py = int((i * 2) % uint32_t(2 * span_y));
    const uint32_t at[] = {uint32_t(px < span_x ? px : 2 * span_x - px), uint32_t(py < span_y ? py : 2 * span_y - py)};
    xcb_configure_window(c, mover, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, at);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    // The window moves every 8 ms, so every frame slot has a change; a flash is looked for every
    // millisecond in between, so it shows within about a millisecond of its click.
    const int64_t next_move = now_ticks() + 8'000'000;
    while (now_ticks() < next_move) {
      const int64_t pending = flash_at.load();
      if (pending != 0 && now_ticks() >= pending) break;
      std::this_thread::sleep_for(1ms);
    }
  }
}

// Warnings and errors of the recording go to stderr; the frames the capture dropped at its channel are
// read from the finish's own line.
class WarningLog final : public mirel_platform::log::Subscriber {
 public:
  bool enabled(mirel_platform::log::Level level, std::string_view) const override { return level <= max_level(); }
  mirel_platform::log::Level max_level() const override { return mirel_platform::log::Level::Warn; }
  void event(const mirel_platform::log::Event& event) override {
    std::fprintf(stderr, "  log: %s\n", event.message.c_str());
    unsigned long long n = 0;
    if (std::sscanf(event.message.c_str(), "capture dropped %llu frame", &n) == 1) dropped.store(n);
  }
  static inline std::atomic<uint64_t> dropped{0};
};

bool white(const uint8_t* p) { return p[0] > 240 && p[1] > 240 && p[2] > 240; }

// Times (seconds into the take) of the first frame of each flash.
std::vector<double> flash_times(tarno_lib::frame_store::FrameStore& store, int64_t start_tick) {
  std::vector<double> times;
  bool was_white = false;
  for (size_t i = 0; i < store.size(); ++i) {
    auto frame = store.frame_at(i);
    if (!frame) continue;
    const auto& f = **frame;
    // Five points the moving window cannot all cover at once, away from the pointer in the middle.
    const uint32_t xs[] = {4, f.width - 5, f.width / 3, 4, f.width - 5};
    const uint32_t ys[] = {4, 4, f.height / 3, f.height - 5, f.height - 5};
    bool all = true;
    for (int k = 0; k < 5 && all; ++k) all = white(&f.pixels[(size_t{ys[k]} * f.width + xs[k]) * 4]);
    if (all && !was_white) {
      times.push_back(mirel_platform::perf_counter::ticks_to_seconds(f.timestamp - start_tick,
                                                                     mirel_platform::perf_counter::frequency()));
    }
    was_white = all;
  }
  return times;
}

// Keeps the calling process (and what it starts) to processors [first, first + count).
void keep_to(int first, int count) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int i = first; i < first + count; ++i) CPU_SET(i, &set);
  sched_setaffinity(0, sizeof(set), &set);
}

// Processes that spin on the given processors until they are ended by their ids.
std::vector<pid_t> start_spinners(int count, int first, int processors) {
  std::vector<pid_t> pids;
  for (int i = 0; i < count; ++i) {
    const pid_t pid = fork();
    if (pid == 0) {
      keep_to(first, processors);
      volatile uint64_t n = 0;
      for (;;) n = n + 1;
    }
    if (pid > 0) pids.push_back(pid);
  }
  return pids;
}

double median_of(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? NAN : v[v.size() / 2];
}

// Times (seconds into the take) where a click starts after a quiet stretch.
std::vector<double> click_times(const mirel_audio::PcmTrack& track) {
  std::vector<double> times;
  uint64_t quiet = 0;
  for (uint64_t i = 0; i < track.frames(); ++i) {
    const int v = std::abs(int{track.samples[i * track.channels]});
    if (v > 8000 && quiet > track.sample_rate / 2) times.push_back(double(i) / track.sample_rate);
    quiet = v > 8000 ? 0 : quiet + 1;
  }
  return times;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 60.0;
  const int processors = argc > 2 ? std::atoi(argv[2]) : 4;
  const int spinners_each = argc > 3 ? std::atoi(argv[3]) : 2;
  const int machine = int(sysconf(_SC_NPROCESSORS_ONLN));
  if (!std::getenv("DISPLAY") || !std::getenv("TARNO_SYSTEM_SINK")) {
    std::printf("skipped: needs the test services (scripts/services.sh start DIR; . DIR/env)\n");
    return 0;
  }
  mirel_platform::log::install(std::make_unique<WarningLog>());
  const fs::path dir = fs::temp_directory_path() / ("bench-recording-" + std::to_string(getpid()));
  fs::create_directories(dir);
  setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);

  const bool scene_apart = machine >= processors + 2;
  const pid_t scene = fork();
  if (scene == 0) {
    if (scene_apart) keep_to(processors, 2);
    run_scene(std::getenv("TARNO_SYSTEM_SINK"));
  }
  std::this_thread::sleep_for(500ms);
  keep_to(0, processors);

  tarno_lib::EngineDeps deps;
  deps.counter_frequency = [] { return mirel_platform::perf_counter::frequency(); };
  auto engine = tarno_lib::engine_new(tarno_lib::Runtime::create({.task_workers = 2, .job_workers = 2}), deps);
  if (!engine) {
    std::fprintf(stderr, "engine: %s\n", engine.error().c_str());
    return 1;
  }
  tarno_lib::EngineCore& core = **engine;
  tarno_lib::engine::set_capture_fps(core, 60);
  tarno_lib::engine::set_capture_audio(core, true, std::nullopt, true);

  tarno_lib::session::RecordingSources sources = tarno_lib::session::system_recording_sources();
  sources.key_threads = false;
  sources.apply_dnd = nullptr;
  sources.restore_dnd = nullptr;

  std::printf(
      "%.0f s take of a changing 1920x1080 screen at 60 fps, microphone and system sound, %d processors "
      "with %d spinning processes of the bench's on them, the scene %s; load average %.1f\n",
      seconds, processors, spinners_each * processors,
      scene_apart ? fmt::format("on processors {} and {}", processors, processors + 1).c_str()
                  : "on any processor (too few for its own)",
      load_average());
  const std::vector<pid_t> spinners = start_spinners(spinners_each * processors, 0, processors);
  double highest_load = load_average();
  const double cpu0 = self_cpu_seconds();
  auto started = tarno_lib::session::start_recording(core, sources);
  if (!started) {
    std::fprintf(stderr, "start: %s\n", started.error().c_str());
    return 1;
  }
  for (double waited = 0; waited < seconds; waited += 1.0) {
    std::this_thread::sleep_for(std::chrono::duration<double>(std::min(1.0, seconds - waited)));
    highest_load = std::max(highest_load, load_average());
  }
  auto summary = tarno_lib::session::finish_recording(core);
  const double cpu = self_cpu_seconds() - cpu0;
  const double load = load_average();
  for (pid_t pid : spinners) kill(pid, SIGKILL);
  for (pid_t pid : spinners) waitpid(pid, nullptr, 0);
  kill(scene, SIGKILL);
  waitpid(scene, nullptr, 0);
  if (!summary) {
    std::fprintf(stderr, "finish: %s\n", summary.error().c_str());
    return 1;
  }

  const fs::path take = *core.take_dir.get();
  auto store = tarno_lib::frame_store::FrameStore::open(take);
  auto system = mirel_audio::read_wav(take / "system.wav");
  if (!store || !system) {
    std::fprintf(stderr, "take: %s\n", !store ? store.error().c_str() : system.error().c_str());
    return 1;
  }
  // The start tick is in the sound's clock file; the first frame is read at it within one frame.
  std::ifstream clock_file(take / "audio.json");
  std::string clock_text((std::istreambuf_iterator<char>(clock_file)), std::istreambuf_iterator<char>());
  const size_t at = clock_text.find("\"start_qpc\":");
  const int64_t start_tick = at == std::string::npos ? 0 : std::atoll(clock_text.c_str() + at + 12);

  // Frames missing from the 60 a second: gaps longer than one and a half intervals, and repeats, which
  // stand for a slot the capture left without a picture on a screen that changes all the time.
  const auto& entries = (*store)->entries();
  uint64_t missing = 0;
  for (size_t i = 1; i < entries.size(); ++i) {
    if (tarno_lib::frame_store::FrameKind::is_repeat(entries[i].kind)) ++missing;
    const double gap = mirel_platform::perf_counter::ticks_to_seconds(entries[i].timestamp - entries[i - 1].timestamp,
                                                                      mirel_platform::perf_counter::frequency());
    if (gap > 1.5 / 60) missing += uint64_t(std::lround(gap * 60)) - 1;
    if (gap > 1.5 / 60 && std::getenv("BENCH_GAPS"))
      std::fprintf(stderr, "gap %.1f ms at %.3f s\n", gap * 1000, (entries[i].timestamp - start_tick) / 1e9);
  }

  std::printf("  recorded %.2f s, %llu frames (%.1f a second), warning %s\n", summary->duration,
              (unsigned long long)summary->frames, summary->frames / summary->duration,
              summary->warning ? summary->warning->c_str() : "none");
  std::printf("  CPU %.2f s: %.1f ms per recorded second (%.2f processors)\n", cpu, 1000 * cpu / summary->duration,
              cpu / summary->duration);
  std::printf("  peak memory %.0f MB\n", self_peak_memory_mb());
  std::printf("  frames dropped at the capture's channel: %llu; missing from the 60 a second: %llu\n",
              (unsigned long long)WarningLog::dropped.load(), (unsigned long long)missing);

  const std::vector<double> flashes = flash_times(**store, start_tick);
  const std::vector<double> clicks = click_times(*system);
  std::vector<double> offsets, first_minute, last_minute;
  for (double flash : flashes) {
    double best = 1e9;
    for (double click : clicks) {
      if (std::abs(flash - click) < std::abs(best)) best = flash - click;
    }
    if (std::abs(best) >= 0.5) continue;
    offsets.push_back(best);
    if (flash < 60) first_minute.push_back(best);
    if (flash > summary->duration - 60) last_minute.push_back(best);
    if (std::getenv("BENCH_OFFSETS")) std::fprintf(stderr, "flash at %.3f s: %+.1f ms\n", flash, 1000 * best);
  }
  if (offsets.empty()) {
    std::printf("  A/V offset: no flash and click pair found (%zu flashes, %zu clicks)\n", flashes.size(),
                clicks.size());
  } else {
    std::sort(offsets.begin(), offsets.end());
    double sum = 0;
    for (double o : offsets) sum += o;
    std::printf(
        "  A/V offset (picture minus sound) over %zu flashes: median %+.1f ms, mean %+.1f ms, %+.1f to "
        "%+.1f ms; one frame is 16.7 ms\n",
        offsets.size(), 1000 * median_of(offsets), 1000 * sum / offsets.size(), 1000 * offsets.front(),
        1000 * offsets.back());
    std::printf("  median in the first minute %+.1f ms, in the last minute %+.1f ms: a jump of %.1f ms\n",
                1000 * median_of(first_minute), 1000 * median_of(last_minute),
                1000 * std::abs(median_of(last_minute) - median_of(first_minute)));
  }
  for (const char* name : {"system.wav", "mic.wav"}) {
    auto track = mirel_audio::read_wav(take / name);
    if (!track) continue;
    const double length = double(track->frames()) / track->sample_rate;
    std::printf("  %s: %.3f s against the take's %.3f s: %+.1f ms (%+.2f frames of 60 a second)\n", name, length,
                summary->duration, 1000 * (length - summary->duration), (length - summary->duration) * 60);
  }
  std::printf("  load average %.1f at the finish, %.1f at the highest\n", load, highest_load);
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
