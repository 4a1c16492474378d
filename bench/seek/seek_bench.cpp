// The seek road from the page's call to the picture in a page's hands: the `seek` command through
// the dispatcher (its thread hop, the take's copy, the stored frame's decode, the compositor's draw
// and read-back, the message, the publish) and the preview server's send to a connected page over
// loopback. Per frame size:
//   - round trip: one seek at a time, from the call to the whole message received;
//   - playback rate: seeks sent the way the page's playback sends them (the next as soon as the one
//     before has answered), pictures received a second.
// The take moves (a window crossing a gradient, every stored frame a delta of the one before), the
// seeks walk forward 1/60 s at a time as playback does. `fit` is the stage's size in pixels: a
// 1920 x 1080 take shown at 1131 x 636 is the editor's stage on a 1920 x 1080 screen. The last case
// draws the same frames for the project of a one-hour take (a million input events, 200 zooms).
//
//   bench_seek [seeks per case]

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "../app/lib/tests/fake_app.h"
#include "fixtures/one_hour_project.h"
#include "fixtures/preview_socket.h"
#include "fixtures/process_usage.h"
#include "mirel_desktop/invoke.h"
#include "mirel_preview/preview_frame.h"
#include "mirel_preview/server.h"
#include "mirel_render/compositor.h"
#include "mirel_zoom/edit.h"
#include "tarno_lib/commands/dispatcher.h"
#include "tarno_lib/engine.h"
#include "tarno_lib/engine/engine_core.h"
#include "tarno_lib/frame_store/frame_store_writer.h"
#include "tarno_lib/runtime.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int64_t kTicks = 1'000'000'000;
constexpr int64_t kStart = 5 * kTicks;

// A page on the preview socket: notes the time of each whole message it receives, by picture time.
class Page {
 public:
  Page(uint16_t port, const std::string& token) : m_fd(bench_fixtures::open_preview_socket(port, token)) {
    if (m_fd >= 0) m_reader = std::thread([this] { read(); });
  }
  ~Page() {
    ::shutdown(m_fd, SHUT_RDWR);
    ::close(m_fd);
    if (m_reader.joinable()) m_reader.join();
  }

  // Waits until a picture of time_ns has arrived; its arrival, or none after 10 s.
  std::optional<Clock::time_point> wait_for(uint64_t time_ns) {
    std::unique_lock lock(m_mutex);
    if (!m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_last_time == time_ns; })) return std::nullopt;
    return m_last_at;
  }
  size_t received() {
    std::lock_guard lock(m_mutex);
    return m_count;
  }
  size_t last_bytes() {
    std::lock_guard lock(m_mutex);
    return m_last_bytes;
  }

 private:
  void read() {
    std::vector<uint8_t> payload;
    while (bench_fixtures::read_message(m_fd, payload)) {
      const auto view = mirel_preview::read_preview_frame(payload);
      std::lock_guard lock(m_mutex);
      ++m_count;
      m_last_bytes = payload.size();
      m_last_time = view ? view->time_ns : 0;
      m_last_at = Clock::now();
      m_changed.notify_all();
    }
  }

  int m_fd = -1;
  std::thread m_reader;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  size_t m_count = 0;
  size_t m_last_bytes = 0;
  uint64_t m_last_time = ~uint64_t{0};
  Clock::time_point m_last_at;
};

// Frame i of the moving take: a light window crossing a gradient desktop.
std::vector<uint8_t> paint(uint32_t w, uint32_t h, int i) {
  std::vector<uint8_t> px(size_t{w} * h * 4);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = &px[(size_t{y} * w + x) * 4];
      p[0] = 140;
      p[1] = uint8_t(60 + y * 80 / h);
      p[2] = uint8_t(20 + x * 40 / w);
      p[3] = 255;
    }
  const uint32_t x0 = (w / 4 + uint32_t(i) * 6) % (w / 2);
  const uint32_t y0 = h / 4;
  for (uint32_t y = y0; y < y0 + h / 2; ++y)
    for (uint32_t x = x0; x < x0 + w / 2; ++x) {
      uint8_t* p = &px[(size_t{y} * w + x) * 4];
      const bool text = (y - y0) % 40 < 12 && (x - x0) % 300 < 240;
      p[0] = p[1] = p[2] = text ? 60 : 244;
    }
  return px;
}

struct Case {
  const char* label;
  uint32_t width, height;
  uint32_t fit_w = 0, fit_h = 0;  // 0: no stage size given
  bool one_hour = false;          // the project of a one-hour take over the same frames
};

struct Engine {
  tarno_lib::testing::FakeApp app;
  std::shared_ptr<tarno_lib::Engine> slot = std::make_shared<tarno_lib::Engine>();
  std::shared_ptr<tarno_lib::Runtime> runtime = tarno_lib::Runtime::create({.task_workers = 2, .job_workers = 2});
  std::shared_ptr<tarno_lib::EngineCore> core;

  // Sends `seek` as the page does; on_answer runs on the thread that answers.
  void seek(double t, const Case& c, std::function<void()> on_answer) {
    nlohmann::json args{{"t", t}};
    if (c.fit_w) {
      args["width"] = c.fit_w;
      args["height"] = c.fit_h;
    }
    mirel_desktop::Invoke call;
    call.command = "seek";
    call.args = std::move(args);
    call.window_label = "main";
    call.app = &app;
    call.resolver = mirel_desktop::Resolver([on_answer = std::move(on_answer)](mirel_desktop::Answer a) {
      if (std::holds_alternative<mirel_desktop::ErrorText>(a))
        std::fprintf(stderr, "seek: %s\n", std::get<mirel_desktop::ErrorText>(a).text.c_str());
      on_answer();
    });
    app.on_ui([&] { return tarno_lib::commands::dispatch_command(std::move(call)); });
  }
};

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

void run_case(Engine& e, const Case& c, int seeks, const std::filesystem::path& dir) {
  constexpr int kFrames = 120;
  auto writer = tarno_lib::frame_store::create(dir / c.label);
  if (!writer) return (void)std::fprintf(stderr, "%s\n", writer.error().c_str());
  for (int i = 0; i < kFrames; ++i) {
    mirel_capture::CapturedFrame frame;
    frame.width = c.width;
    frame.height = c.height;
    frame.pixels = paint(c.width, c.height, i);
    frame.timestamp = kStart + int64_t(i * kTicks / 60);
    if (auto appended = tarno_lib::frame_store::append_frame(*writer, std::move(frame)); !appended)
      return (void)std::fprintf(stderr, "%s\n", appended.error().c_str());
  }
  auto store = tarno_lib::frame_store::finish(std::move(*writer));
  if (!store) return (void)std::fprintf(stderr, "%s\n", store.error().c_str());
  tarno_lib::Take take;
  if (c.one_hour) take.project = bench_fixtures::one_hour_project();
  take.project.source = {(dir / c.label).string(), c.width, c.height, 60, c.one_hour ? 3600.0 : kFrames / 60.0};
  take.project.frame.background.value = mirel_project::Background::Solid{{0, 0, 0, 1}};
  if (!c.one_hour) take.project.zooms.push_back({0.5, 1.5, 1.8, {}, 0.25, mirel_project::ZoomStyle::Smooth});
  take.camera_path = mirel_zoom::edit::plan_project_camera_path(take.project);
  take.frames = std::move(*store);
  take.start_tick = kStart;
  e.core->take.install(std::move(take));

  Page page(e.core->preview.port, e.core->preview.token);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto time_at = [&](int i) { return (i % (kFrames - 1)) / 60.0; };

  // Round trip: one at a time, from the call to the picture received.
  std::vector<double> trips;
  for (int i = 0; i < seeks; ++i) {
    const double t = time_at(i);
    const auto start = Clock::now();
    e.seek(t, c, [] {});
    const auto got = page.wait_for(mirel_preview::seek_time_ns(t));
    if (!got) return (void)std::fprintf(stderr, "%s: no picture for %.3f s\n", c.label, t);
    trips.push_back(std::chrono::duration<double, std::milli>(*got - start).count());
  }
  const size_t bytes = page.last_bytes();

  // Playback: the next seek as soon as the one before answered.
  std::mutex m;
  std::condition_variable answered;
  int done = 0;
  const size_t before = page.received();
  const double cpu0 = self_cpu_seconds();
  const auto start = Clock::now();
  for (int i = 0; i < seeks; ++i) {
    e.seek(time_at(i) + 0.001, c, [&] {
      std::lock_guard lock(m);
      ++done;
      answered.notify_all();
    });
    std::unique_lock lock(m);
    answered.wait(lock, [&] { return done == i + 1; });
  }
  page.wait_for(mirel_preview::seek_time_ns(time_at(seeks - 1) + 0.001));
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const double pictures = static_cast<double>(page.received() - before);
  const double cpu = self_cpu_seconds() - cpu0;

  std::printf("%-30s %9.2f MB %8.1f %8.1f %8.1f %8.1f %10.1f %10.1f\n", c.label, bytes / 1e6, percentile(trips, 0),
              percentile(trips, 0.5), percentile(trips, 0.9), percentile(trips, 1.0), pictures / seconds,
              cpu * 1000 / std::max(pictures, 1.0));
}

}  // namespace

int main(int argc, char** argv) {
  const int seeks = argc > 1 ? std::max(5, std::atoi(argv[1])) : 60;
  setenv("EGL_PLATFORM", "surfaceless", 1);
  Engine e;
  e.app.state().manage(e.slot);
  e.app.state().manage(e.runtime);
  auto compositor = mirel_render::Compositor::create();
  if (!compositor) return std::fprintf(stderr, "no compositor: %s\n", compositor.error().c_str()), 1;
  auto server = mirel_preview::PreviewServer::start();
  if (!server) return std::fprintf(stderr, "no preview server: %s\n", server.error().c_str()), 1;
  tarno_lib::PreviewEndpoint preview{server->port(), server->token(),
                                     std::make_shared<mirel_preview::PreviewServer>(*server)};
  e.core = std::make_shared<tarno_lib::EngineCore>(e.runtime, preview, std::move(*compositor), kTicks);
  e.slot->fill(e.core);

  const auto dir = std::filesystem::temp_directory_path() / ("tarno-bench-seek-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::printf("seeks per case %d, load %.1f\n", seeks, load_average());
  std::printf("%-30s %12s %8s %8s %8s %8s %10s %10s\n", "case", "message", "min ms", "median", "p90", "max",
              "play pic/s", "cpu ms/pic");
  const Case cases[] = {
      {"1920x1080", 1920, 1080},
      {"1920x1080 on a 1131x636 stage", 1920, 1080, 1131, 636},
      {"1280x720", 1280, 720},
      {"960x540", 960, 540},
      {"one-hour take, 1131x636 stage", 1920, 1080, 1131, 636, true},
  };
  for (const Case& c : cases) run_case(e, c, seeks, dir);
  std::printf("load %.1f\n", load_average());
  e.core->take.install(std::nullopt);
  std::filesystem::remove_all(dir);
  return 0;
}
