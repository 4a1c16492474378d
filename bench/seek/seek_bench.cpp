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
// The moving take (10 s of 1920 x 1080 at 60 frames a second, a zoom, the studio frame, a 1131 x 636
// stage) is then driven as the page drives it: seeks serialised (one in flight, only the newest time
// pending), sent from a 60 Hz display loop that plays the take in real time, then from a pointer that
// scrubs back and forth and stops now and then. Per run: the round trip of each seek (call to
// picture received), pictures received a second, and for the scrub the time from the pointer's stop
// to the picture of its last position. Last, a fixed walk of seeks (forward steps, jumps, steps
// back) one at a time hashes every picture, so that two builds can be shown to draw the same pixels.
//
//   bench_seek [seeks per case] [motion]   (motion: only the moving take)

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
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
#include "tarno_lib/edits/look_edits.h"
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
    if (!m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_last_time == time_ns; }))
      return std::nullopt;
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
  // Arrivals of the pictures of each time since the last call, with the FNV-1a hash of their pixels
  // while hashing is on.
  struct Arrival {
    Clock::time_point at;
    uint64_t hash = 0;
  };
  using Arrivals = std::map<uint64_t, std::vector<Arrival>>;
  void set_hashing(bool on) {
    std::lock_guard lock(m_mutex);
    m_hashing = on;
  }
  Arrivals take_arrivals() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_arrivals, {});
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
      if (view) m_arrivals[view->time_ns].push_back({m_last_at, m_hashing ? fnv(view->pixels) : 0});
      m_changed.notify_all();
    }
  }

  // FNV-1a over 8-byte words (the tail byte by byte).
  static uint64_t fnv(std::span<const uint8_t> bytes) {
    uint64_t h = 1469598103934665603ull;
    size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
      uint64_t word;
      std::memcpy(&word, bytes.data() + i, 8);
      h = (h ^ word) * 1099511628211ull;
    }
    for (; i < bytes.size(); ++i) h = (h ^ bytes[i]) * 1099511628211ull;
    return h;
  }

  bool m_hashing = false;
  Arrivals m_arrivals;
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

// Writes frames 0..frames-1 of the moving take into a store of its own and opens it with `project`.
bool install_take(Engine& e, const Case& c, int frames, mirel_project::Project project,
                  const std::filesystem::path& dir) {
  auto writer = tarno_lib::frame_store::create(dir / c.label);
  if (!writer) return std::fprintf(stderr, "%s\n", writer.error().c_str()), false;
  for (int i = 0; i < frames; ++i) {
    mirel_capture::CapturedFrame frame;
    frame.width = c.width;
    frame.height = c.height;
    frame.pixels = paint(c.width, c.height, i);
    frame.timestamp = kStart + int64_t(i) * kTicks / 60;
    if (auto appended = tarno_lib::frame_store::append_frame(*writer, std::move(frame)); !appended)
      return std::fprintf(stderr, "%s\n", appended.error().c_str()), false;
  }
  auto store = tarno_lib::frame_store::finish(std::move(*writer));
  if (!store) return std::fprintf(stderr, "%s\n", store.error().c_str()), false;
  tarno_lib::Take take;
  take.project = std::move(project);
  take.project.source.path = (dir / c.label).string();
  take.camera_path = mirel_zoom::edit::plan_project_camera_path(take.project);
  take.frames = std::move(*store);
  take.start_tick = kStart;
  e.core->take.install(std::move(take));
  return true;
}

// The page's serialised seek: one `seek` in flight, only the newest time pending. Every time sent
// is remembered with its sending time.
class SerialSeeks {
 public:
  SerialSeeks(Engine& e, const Case& c) : m_engine(e), m_case(c) {}

  // From the driving thread only.
  void push(double t) {
    std::unique_lock lock(m_mutex);
    if (m_busy) {
      m_pending = t;
      return;
    }
    send(t, lock);
  }
  // Waits until nothing is in flight or pending.
  void settle() {
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [&] { return !m_busy && !m_pending; });
  }
  std::vector<std::pair<uint64_t, Clock::time_point>> sent() {
    std::lock_guard lock(m_mutex);
    return m_sent;
  }

 private:
  // With the busy flag set: notes the time and sends it.
  void send(double t, std::unique_lock<std::mutex>& lock) {
    m_busy = true;
    m_sent.emplace_back(mirel_preview::seek_time_ns(t), Clock::now());
    lock.unlock();
    m_engine.seek(t, m_case, [this] {
      // The pending time goes out as soon as the answer is in, as the page's handler sends it; from a
      // thread of its own, since the call waits for the UI thread.
      std::unique_lock lock(m_mutex);
      if (m_pending) {
        const double next = *std::exchange(m_pending, std::nullopt);
        std::thread([this, next] {
          std::unique_lock again(m_mutex);
          send(next, again);
        }).detach();
        return;
      }
      m_busy = false;
      m_idle.notify_all();
    });
  }

  Engine& m_engine;
  const Case& m_case;
  std::mutex m_mutex;
  std::condition_variable m_idle;
  bool m_busy = false;
  std::optional<double> m_pending;
  std::vector<std::pair<uint64_t, Clock::time_point>> m_sent;
};

struct RunFigures {
  std::vector<double> trips;  // ms from a seek's call to its picture
  size_t pictures = 0;
  double seconds = 0;
};

// The first picture of a time that arrived after it was sent, if any.
std::optional<Clock::time_point> arrival_after(const Page::Arrivals& arrivals, uint64_t time_ns,
                                               Clock::time_point sent) {
  const auto got = arrivals.find(time_ns);
  if (got == arrivals.end()) return std::nullopt;
  for (const Page::Arrival& a : got->second)
    if (a.at >= sent) return a.at;
  return std::nullopt;
}

RunFigures figures_of(SerialSeeks& seeks, const Page::Arrivals& arrivals, Clock::time_point start,
                      Clock::time_point end) {
  RunFigures f;
  for (const auto& [time_ns, at] : seeks.sent())
    if (const auto got = arrival_after(arrivals, time_ns, at))
      f.trips.push_back(std::chrono::duration<double, std::milli>(*got - at).count());
  for (const auto& [time_ns, all] : arrivals) f.pictures += all.size();
  f.seconds = std::chrono::duration<double>(end - start).count();
  return f;
}

void print_run(const char* label, const RunFigures& f, const char* extra = "") {
  if (f.trips.empty()) return (void)std::printf("%-30s no pictures\n", label);
  std::printf("%-30s %5zu seeks %8.1f %8.1f %8.1f %8.1f ms %7.1f pic/s%s\n", label, f.trips.size(),
              percentile(f.trips, 0), percentile(f.trips, 0.5), percentile(f.trips, 0.9), percentile(f.trips, 1.0),
              double(f.pictures) / f.seconds, extra);
}

// The moving take as the page drives it: playback, scrubbing, then the hashed walk.
void run_motion(Engine& e, const std::filesystem::path& dir) {
  constexpr int kFrames = 600;
  constexpr double kDuration = kFrames / 60.0;
  const Case c{"moving 1080p, zoom, studio frame", 1920, 1080, 1131, 636};
  mirel_project::Project project;
  project.source = {"", c.width, c.height, 60, kDuration};
  project.zooms.push_back({2.0, 5.0, 1.8, {}, 0.25, mirel_project::ZoomStyle::Smooth});
  // The pointer rides on the window.
  for (int i = 0; i < kFrames; ++i) {
    const double x = double((c.width / 4 + uint32_t(i) * 6) % (c.width / 2) + c.width / 3) / c.width;
    project.events.push_back({mirel_project::InputEvent::Move{i / 60.0, {x, 0.6}}});
  }
  tarno_lib::edits::set_frame_preset(project, "studio");
  if (!install_take(e, c, kFrames, std::move(project), dir)) return;
  Page page(e.core->preview.port, e.core->preview.token);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto frame = std::chrono::microseconds(16667);
  {
    SerialSeeks warm(e, c);
    warm.push(0.0);
    warm.settle();
    page.take_arrivals();
  }

  // Playback: each display frame moves the playhead by the real time since the last one.
  {
    SerialSeeks seeks(e, c);
    const auto start = Clock::now();
    auto next = start;
    for (;;) {
      next += frame;
      std::this_thread::sleep_until(next);
      const double t = std::chrono::duration<double>(Clock::now() - start).count();
      if (t >= kDuration - 0.02) break;
      seeks.push(t);
    }
    seeks.settle();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    print_run("  playback (60 Hz loop)", figures_of(seeks, page.take_arrivals(), start, Clock::now()));
  }

  // Scrubbing: the pointer drags at speeds from 1 to 12 seconds of take a second, back and forth,
  // and stops for 300 ms after every 0.7 s of dragging. Each stop: the time from the last pointer
  // move to the picture of its position.
  {
    SerialSeeks seeks(e, c);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> speed(1.0, 12.0);
    std::vector<double> stops;
    double at = 1.0;
    double direction = 1;
    const auto start = Clock::now();
    auto next = start;
    std::vector<std::pair<uint64_t, Clock::time_point>> last_moves;
    for (int drag = 0; drag < 10; ++drag) {
      const double v = speed(rng);
      double t = at;
      for (int step = 0; step < 42; ++step) {
        next += frame;
        std::this_thread::sleep_until(next);
        t += direction * v / 60.0;
        if (t < 0 || t > kDuration - 0.02) {
          direction = -direction;
          t = std::clamp(t, 0.0, kDuration - 0.02);
        }
        seeks.push(t);
      }
      at = t;
      last_moves.emplace_back(mirel_preview::seek_time_ns(t), Clock::now());
      next += std::chrono::milliseconds(300);
      std::this_thread::sleep_until(next);
      if (drag % 3 == 2) direction = -direction;
    }
    seeks.settle();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto end = Clock::now();
    const auto arrivals = page.take_arrivals();
    for (const auto& [time_ns, moved] : last_moves) {
      const auto got = arrival_after(arrivals, time_ns, moved);
      stops.push_back(got ? std::chrono::duration<double, std::milli>(*got - moved).count() : 1e9);
    }
    RunFigures f = figures_of(seeks, arrivals, start, end);
    // Pictures a second while dragging: the stops hold 300 ms each.
    f.seconds = std::chrono::duration<double>(end - start).count() - 0.3 * double(last_moves.size());
    char extra[96];
    std::snprintf(extra, sizeof extra, ", stop to last picture %.1f / %.1f / %.1f ms", percentile(stops, 0),
                  percentile(stops, 0.5), percentile(stops, 1.0));
    print_run("  scrub (60 Hz pointer)", f, extra);
  }

  // The hashed walk, one seek at a time: forward a frame at a time, jumps back and ahead, steps back.
  {
    std::vector<double> walk;
    for (int i = 0; i < 40; ++i) walk.push_back(1.0 + i / 60.0);
    for (int i = 0; i < 30; ++i) walk.push_back(4.5 - i / 60.0);
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> any(0, kFrames - 1);
    for (int i = 0; i < 40; ++i) walk.push_back(any(rng) / 60.0 + 0.004);
    for (int i = 0; i < 20; ++i) walk.push_back(2.0 + (i % 2 ? 0.25 : 0.0) + i / 120.0);
    page.set_hashing(true);
    uint64_t all = 1469598103934665603ull;
    for (const double t : walk) {
      SerialSeeks one(e, c);
      one.push(t);
      one.settle();
      if (!page.wait_for(mirel_preview::seek_time_ns(t))) return (void)std::fprintf(stderr, "no picture for %.3f\n", t);
      const auto arrivals = page.take_arrivals();
      const auto got = arrivals.find(mirel_preview::seek_time_ns(t));
      all = (all ^ (got == arrivals.end() ? 0 : got->second.back().hash)) * 1099511628211ull;
    }
    page.set_hashing(false);
    std::printf("  pixels of %zu seeks: hash %016llx\n", walk.size(), static_cast<unsigned long long>(all));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int seeks = argc > 1 ? std::max(5, std::atoi(argv[1])) : 60;
  const bool motion_only = argc > 2 && std::string(argv[2]) == "motion";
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
  if (!motion_only)
    for (const Case& c : cases) run_case(e, c, seeks, dir);
  std::printf("moving 1080p take, studio frame, a zoom, 1131x636 stage: %13s %8s %8s %8s\n", "min", "median", "p90",
              "max");
  run_motion(e, dir);
  std::printf("load %.1f\n", load_average());
  e.core->take.install(std::nullopt);
  std::filesystem::remove_all(dir);
  return 0;
}
