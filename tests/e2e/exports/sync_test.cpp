// Picture, pointer and sound on one clock in what the real executable records and exports: a window
// that changes its colour the instant it is clicked and draws a marker where the pointer is, and a
// click played into the system output when a white flash shows. In the take's MP4 at 60 frames a
// second each click ring starts on the first frame of its colour change, the drawn pointer keeps with
// the window's marker, and each flash comes with its click.

#include <gtest/gtest.h>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "media_probe.h"
#include "mirel_platform/perf_counter.h"
#include "mirel_testing/services.h"
#include "support/app_instance.h"

namespace {

using namespace std::chrono_literals;
using mirel_platform::perf_counter::now_ticks;

// The recorded region, and the export's scale of it.
constexpr int kLeft = 200, kTop = 150, kWidth = 1280, kHeight = 720;
constexpr int kFps = 60;
// Where the pointer clicks and the row it sweeps along, in the window.
constexpr int kClickX = 640, kPathY = 500;
// The marker: a green bar over the pointer's column at the window's top.
constexpr int kMarkerTop = 24, kMarkerHeight = 52, kMarkerWidth = 8;
constexpr uint32_t kBlue = 0x000080, kOrange = 0xC06000, kGreen = 0x00FF00, kWhite = 0xFFFFFF;

void sync(xcb_connection_t* c) { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

// The window and what drives it: the pointer is moved and clicked through the XTEST extension as a
// device would, and the window changes its colour at each click and moves its marker at each move in the
// same batch of requests, so the server shows the change the instant it takes the input. A thread of its
// own keeps the window above every other one and shows a white flash over it when asked (at a tick to
// come).
class CheckWindow {
 public:
  CheckWindow() : m_conn(xcb_connect(nullptr, nullptr)) {
    if (xcb_connection_has_error(m_conn)) return;
    const xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data;
    m_root = s->root;
    m_window = xcb_generate_id(m_conn);
    const uint32_t values[] = {kBlue, 1};
    xcb_create_window(m_conn, XCB_COPY_FROM_PARENT, m_window, s->root, kLeft, kTop, kWidth, kHeight, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, s->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
                      values);
    m_flash = xcb_generate_id(m_conn);
    const uint32_t white[] = {kWhite};
    xcb_create_window(m_conn, XCB_COPY_FROM_PARENT, m_flash, m_window, 0, 0, kWidth, kHeight, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, s->root_visual, XCB_CW_BACK_PIXEL, white);
    m_green = xcb_generate_id(m_conn);
    xcb_create_gc(m_conn, m_green, m_window, XCB_GC_FOREGROUND, &kGreen);
    xcb_map_window(m_conn, m_window);
    sync(m_conn);
    m_keeper = std::thread([this] { keep(); });
  }
  ~CheckWindow() {
    m_stop = true;
    if (m_keeper.joinable()) m_keeper.join();
    xcb_disconnect(m_conn);
  }
  bool ok() const { return m_keeper.joinable(); }
  void flash_at(int64_t tick) { m_flash_at = tick; }
  // For each flash: how late after its due time it was asked of the X server, and how late the
  // server had shown it (ns). On a busy computer this thread may come to a flash well after its time.
  std::vector<std::pair<int64_t, int64_t>> flash_lateness() {
    std::lock_guard lock(m_lateness_lock);
    return m_lateness;
  }

  // To (x, y) of the window.
  void move(int x, int y) {
    xcb_test_fake_input(m_conn, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, int16_t(kLeft + x), int16_t(kTop + y),
                        0);
    xcb_clear_area(m_conn, 0, m_window, m_marker, kMarkerTop, kMarkerWidth, kMarkerHeight);
    m_marker = int16_t(x);
    draw_marker();
    sync(m_conn);
  }
  void click() {
    xcb_test_fake_input(m_conn, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    m_colour = m_colour == kBlue ? kOrange : kBlue;
    xcb_change_window_attributes(m_conn, m_window, XCB_CW_BACK_PIXEL, &m_colour);
    xcb_clear_area(m_conn, 0, m_window, 0, 0, 0, 0);
    draw_marker();
    xcb_test_fake_input(m_conn, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    sync(m_conn);
  }
  // From x0 to x1 along the path's row, 4 pixels every 4 ms.
  void sweep(int x0, int x1) {
    const int step = x1 > x0 ? 4 : -4;
    int64_t due = now_ticks();
    for (int x = x0; x != x1; x += step) {
      move(x, kPathY);
      due += 4'000'000;
      std::this_thread::sleep_for(std::chrono::nanoseconds(std::max<int64_t>(due - now_ticks(), 0)));
    }
    move(x1, kPathY);
  }

 private:
  void draw_marker() {
    const xcb_rectangle_t bar{m_marker, kMarkerTop, kMarkerWidth, kMarkerHeight};
    xcb_poly_fill_rectangle(m_conn, m_window, m_green, 1, &bar);
  }

  // On a connection of its own: the window above the program's own windows, which may come over the
  // region (a restack that changes nothing draws nothing), and the flash.
  void keep() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    int64_t shown = 0, raised = 0;
    while (!m_stop) {
      const int64_t now = now_ticks(), due = m_flash_at.load();
      if (due != 0 && now >= due) {
        m_flash_at = 0;
        xcb_map_window(c, m_flash);
        sync(c);
        {
          std::lock_guard lock(m_lateness_lock);
          m_lateness.emplace_back(now - due, now_ticks() - due);
        }
        shown = now;
      } else if (shown != 0 && now - shown > 150'000'000) {
        xcb_unmap_window(c, m_flash);
        shown = 0;
      }
      if (now - raised > 20'000'000) {
        const uint32_t above[] = {XCB_STACK_MODE_ABOVE};
        xcb_configure_window(c, m_window, XCB_CONFIG_WINDOW_STACK_MODE, above);
        raised = now;
      }
      xcb_flush(c);
      std::this_thread::sleep_for(1ms);
    }
    xcb_disconnect(c);
  }

  xcb_connection_t* m_conn;
  xcb_window_t m_root = 0, m_window = 0, m_flash = 0;
  xcb_gcontext_t m_green = 0;
  uint32_t m_colour = kBlue;
  int16_t m_marker = -100;
  std::atomic<bool> m_stop{false};
  std::atomic<int64_t> m_flash_at{0};
  std::mutex m_lateness_lock;
  std::vector<std::pair<int64_t, int64_t>> m_lateness;
  std::thread m_keeper;
};

// A stream of silence into the system output with a 2.5 ms click in it when asked; the window flashes
// when the sound server says the click is being played.
class ClickSound {
 public:
  explicit ClickSound(CheckWindow& window) : m_window(window), m_thread([this] { run(); }) {}
  ~ClickSound() {
    m_stop = true;
    m_thread.join();
  }
  void click() { m_asked = true; }

 private:
  void run() {
    constexpr int kRate = 48000, kChunk = kRate / 200;  // 5 ms
    const pa_sample_spec format{PA_SAMPLE_S16LE, kRate, 2};
    pa_buffer_attr attr{};
    attr.maxlength = attr.prebuf = attr.minreq = attr.fragsize = uint32_t(-1);
    attr.tlength = uint32_t(kRate / 100 * 4);  // 10 ms
    int error = 0;
    pa_simple* out = pa_simple_new(nullptr, "sync test", PA_STREAM_PLAYBACK, std::getenv("TARNO_SYSTEM_SINK"), "clicks",
                                   &format, nullptr, &attr, &error);
    if (!out) {
      ADD_FAILURE() << "no sound stream: " << pa_strerror(error);
      return;
    }
    std::vector<int16_t> chunk(kChunk * 2);
    while (!m_stop) {
      const bool click = m_asked.exchange(false);
      for (int i = 0; i < kChunk; ++i) {
        const int16_t v = click && i < kRate / 400 ? ((i / 12) % 2 ? 30000 : -30000) : 0;
        chunk[size_t(i) * 2] = chunk[size_t(i) * 2 + 1] = v;
      }
      if (pa_simple_write(out, chunk.data(), chunk.size() * 2, &error) < 0) break;
      if (click) {
        // The click is the first sample of the chunk just queued: it plays after what is queued before it.
        const int64_t latency = int64_t(pa_simple_get_latency(out, &error)) * 1000;
        m_window.flash_at(now_ticks() + std::max<int64_t>(latency - int64_t(kChunk) * 1'000'000'000 / kRate, 0));
      }
    }
    pa_simple_free(out);
  }

  CheckWindow& m_window;
  std::atomic<bool> m_stop{false}, m_asked{false};
  std::thread m_thread;
};

// One gray byte per pixel of the export's w × h box at (x, y), frame after frame.
struct Box {
  int x, y, w, h;
  std::string pixels;
  size_t frames() const { return pixels.size() / size_t(w * h); }
  uint8_t at(size_t frame, int px, int py) const {
    return uint8_t(pixels[frame * size_t(w * h) + size_t(py * w + px)]);
  }
};

Box decoded_box(const std::filesystem::path& mp4, int x, int y, int w, int h) {
  Box box{x, y, w, h, {}};
  box.pixels = tarno_lib::testing::run_command(
      fmt::format("ffmpeg -v error -i {} -vf crop={}:{}:{}:{} -f rawvideo -pix_fmt gray - 2>/dev/null",
                  tarno_lib::testing::quoted(mp4), w, h, x, y));
  return box;
}

double median(std::vector<double> v) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

TEST(Sync, ClickRingsThePointerAndTheSoundKeepWithTheRecordedScreen) {
  MIREL_REQUIRE_TEST_SERVICES();
  mirel_testing::TempDir home;
  CheckWindow window;
  ASSERT_TRUE(window.ok());
  ClickSound sound(window);
  window.move(kClickX, kPathY);

  constexpr double kSeconds = 10.5;
  std::filesystem::create_directories(home / "config" / "com.tarno.desktop");
  mirel_testing::write_file(home / "config" / "com.tarno.desktop" / "prefs.json",
                            nlohmann::json{{"check-export-dir", home.path().string()},
                                           {"check-run", "sync"},
                                           {"check-seconds", std::to_string(kSeconds)}}
                                .dump());
  e2e::Instance app(home);
  app.set_env("PULSE_SERVER", fmt::format("unix:{}/pulse/native", std::getenv("XDG_RUNTIME_DIR")));
  app.launch(EXPORTS_CHECK_EXE);
  ASSERT_TRUE(app.wait_log("page event sync://recording", 90s)) << app.log();

  // Still, ten clicks 0.41 s apart, a sweep of the pointer to the right and back, three flashes.
  std::this_thread::sleep_for(600ms);
  for (int i = 0; i < 10; ++i) {
    window.click();
    std::this_thread::sleep_for(410ms);
  }
  window.sweep(kClickX, 160);
  std::this_thread::sleep_for(300ms);
  window.sweep(160, 1120);
  std::this_thread::sleep_for(300ms);
  for (int i = 0; i < 3; ++i) {
    sound.click();
    std::this_thread::sleep_for(500ms);
  }

  auto line = app.wait_log("page event sync://check: ", 180s);
  ASSERT_TRUE(line) << app.log();
  const auto steps = nlohmann::json::parse(line->substr(line->find('[')));
  for (const auto& s : steps) ASSERT_FALSE(s[1].contains("error")) << s;
  // Kept beside the build for looking at.
  const std::filesystem::path mp4 = std::filesystem::path(TARNO_BINARY_DIR) / "sync-take.mp4";
  std::filesystem::copy_file(home / "take.mp4", mp4, std::filesystem::copy_options::overwrite_existing);
  std::printf("export: %s\n", mp4.c_str());

  // The window's colour away from everything else, and the ring's box: above the click point, where the
  // drawn pointer (below and right of its tip) never is.
  const Box colour = decoded_box(mp4, 120, 640, 8, 8);
  const Box ring = decoded_box(mp4, kClickX - 24, kPathY - 24, 48, 20);
  // The marker's band and the pointer's rows.
  const Box markers = decoded_box(mp4, 0, kMarkerTop + 8, kWidth, 36);
  const Box tips = decoded_box(mp4, 0, kPathY + 3, kWidth, 20);
  const size_t frames = colour.frames();
  ASSERT_GT(frames, size_t(10 * kFps));
  ASSERT_EQ(ring.frames(), frames);
  ASSERT_EQ(markers.frames(), frames);
  ASSERT_EQ(tips.frames(), frames);

  auto mean = [](const Box& b, size_t k) {
    double sum = 0;
    for (int y = 0; y < b.h; ++y)
      for (int x = 0; x < b.w; ++x) sum += b.at(k, x, y);
    return sum / (b.w * b.h);
  };
  auto flashed = [&](size_t k) { return mean(colour, k) > 200; };
  auto orange = [&](size_t k) { return !flashed(k) && mean(colour, k) > 70; };
  // A ring: white in the box, at 3 to 16 pixels from the click point.
  auto ringed = [&](size_t k) {
    if (flashed(k)) return false;
    for (int y = 0; y < ring.h; ++y)
      for (int x = 0; x < ring.w; ++x) {
        const double d = std::hypot(x - 24, y - 24);
        if (d >= 4 && d <= 24 && ring.at(k, x, y) > 170) return true;
      }
    return false;
  };

  // Every colour change and the frame its ring starts on.
  std::vector<int> ring_lags;
  for (size_t k = 1; k < frames; ++k) {
    if (orange(k) == orange(k - 1) || flashed(k) || flashed(k - 1)) continue;
    size_t first = k > 6 ? k - 6 : 0;
    while (first < k + 6 && !ringed(first)) ++first;
    ring_lags.push_back(int(first) - int(k));
  }
  std::string lags;
  for (int lag : ring_lags) lags += fmt::format(" {:+d}", lag);
  std::printf("ring start minus colour change, frames:%s\n", lags.c_str());
  ASSERT_EQ(ring_lags.size(), 10u);
  // A frame early only where an output frame's start falls between the click and its picture, a
  // millisecond or so apart.
  int on_time = 0;
  for (int lag : ring_lags) {
    EXPECT_LE(std::abs(lag), 1) << lags;
    on_time += lag == 0;
  }
  EXPECT_GE(on_time, 8) << lags;

  // The marker's left edge and the drawn pointer's tip (its leftmost white) in every frame.
  auto leftmost = [](const Box& b, size_t k, uint8_t low, uint8_t high) {
    for (int x = 0; x < b.w; ++x)
      for (int y = 0; y < b.h; ++y)
        if (b.at(k, x, y) >= low && b.at(k, x, y) <= high) return x;
    return -1;
  };
  std::vector<double> marker(frames), tip(frames);
  for (size_t k = 0; k < frames; ++k) {
    marker[k] = leftmost(markers, k, 120, 190);
    tip[k] = flashed(k) ? -1 : leftmost(tips, k, 200, 255);
  }
  // The sweep to the right starts from the left end, where the pointer rests a moment first: there the
  // tip's place on the marker is measured.
  size_t left_end = 0;
  while (left_end < frames && !(marker[left_end] >= 0 && marker[left_end] <= 180)) ++left_end;
  size_t sweep = left_end;
  while (sweep < frames && !(marker[sweep] > 200)) ++sweep;
  ASSERT_LT(sweep, frames);
  ASSERT_GT(sweep, left_end + 12);
  std::vector<double> rest;
  for (size_t k = left_end + 3; k + 3 < sweep; ++k)
    if (tip[k] >= 0 && marker[k] >= 0) rest.push_back(tip[k] - marker[k]);
  const double resting = median(rest);
  // Over the middle of the sweep: the frame in which the marker was where the pointer is drawn.
  std::vector<double> leads;
  for (size_t k = sweep + 15; k < frames && marker[k] < 1040; ++k) {
    const double x = tip[k] - resting;
    size_t j = sweep;
    while (j + 1 < frames && marker[j + 1] < x) ++j;
    if (marker[j + 1] <= marker[j]) continue;
    leads.push_back(double(j) + (x - marker[j]) / (marker[j + 1] - marker[j]) - double(k));
  }
  ASSERT_GT(leads.size(), size_t(30));
  std::printf("drawn pointer ahead of the marker, median of %zu frames: %+.2f frames\n", leads.size(), median(leads));
  EXPECT_LE(std::abs(median(leads)), 0.5);

  // Each flash's first frame against its click in the sound.
  const auto samples = tarno_lib::testing::decoded_audio(mp4);
  std::vector<double> clicks;
  for (size_t i = 0, quiet = 0; i * 2 < samples.size(); ++i) {
    const bool loud = std::abs(samples[i * 2]) > 8000;
    if (loud && quiet > 4800) clicks.push_back(double(i) / 48000);
    quiet = loud ? 0 : quiet + 1;
  }
  std::vector<double> flashes;
  for (size_t k = 1; k < frames; ++k)
    if (flashed(k) && !flashed(k - 1)) flashes.push_back(double(k) / kFps);
  ASSERT_EQ(flashes.size(), 3u);
  ASSERT_EQ(clicks.size(), 3u);
  // A flash shows from the first output frame at or after the moment the screen showed it, as the click
  // sounds from its own: the window's thread may have come to it late, by as much as it measured.
  const auto lateness = window.flash_lateness();
  ASSERT_EQ(lateness.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const double asked = double(lateness[i].first) / 1e9, shown = double(lateness[i].second) / 1e9;
    std::printf("flash at %.3f s, its click at %.3f s, shown %.1f-%.1f ms after its time\n", flashes[i], clicks[i],
                asked * 1e3, shown * 1e3);
    EXPECT_GT(flashes[i] - clicks[i], asked - 0.004);
    EXPECT_LT(flashes[i] - clicks[i], shown + 1.0 / kFps + 0.006);
  }
}

}  // namespace
