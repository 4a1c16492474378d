// Display capture cost per delivered frame: the capturing process's CPU plus the X server's share (its CPU
// while the capture runs, less what the scene's steps drawn meanwhile cost it alone), on the same private
// Xvfb display at 60 fps, for three captures: the screen as shown (the path without window exclusion),
// ours leaving two marked panels out (a stop bar and a teleprompter, where a scene has them), and
// `ffmpeg -f x11grab`. Scenes: a still screen, a window moving over a still desktop at 1080p, and
// full-screen motion (the whole screen repainted about 100 times a second) at 1080p and 3840x2160; the
// moving and full scenes also with 5 and 20 more top-level windows open below and the two panels on top.
// Each scene runs in rounds (two by default): the scene alone, the scene alone with the windows
// redirected (what redirection costs the server by itself), then the three captures.
// Run: build/bench/capture/bench_capture [seconds] [still|moving|full|4k|moving5|moving20|full5|full20|all] [rounds]
//   [captures: any of shown,unmarked,ours,ffmpeg, comma-separated; shown,ours,ffmpeg by default; unmarked is
//   ours with nothing marked, which tells what the redirection and the window tracking cost by themselves]
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <xcb/composite.h>

#include "fixtures/process_usage.h"
#include "fixtures/striped_window.h"
#include "mirel_capture/excluded_windows.h"
#include "mirel_capture/screen_capture.h"
#include "x11_display_source.h"

namespace {

using mirel_capture::CaptureRegion;

struct Xvfb {
  pid_t pid = -1;
  std::string display;
};

Xvfb start_xvfb(int w, int h) {
  int fds[2];
  if (pipe(fds) != 0) std::exit(1);
  Xvfb x;
  x.pid = fork();
  if (x.pid == 0) {
    close(fds[0]);
    const std::string fd = std::to_string(fds[1]);
    const std::string screen = std::to_string(w) + "x" + std::to_string(h) + "x24";
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    dup2(devnull, 2);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp", nullptr);
    _exit(127);
  }
  close(fds[1]);
  char buf[32] = {};
  size_t got = 0;
  while (got < sizeof(buf) - 1) {
    const ssize_t n = read(fds[0], buf + got, sizeof(buf) - 1 - got);
    if (n <= 0 || buf[got + n - 1] == '\n') {
      got += n > 0 ? n : 0;
      break;
    }
    got += n;
  }
  close(fds[0]);
  x.display = ":" + std::string(buf, got > 0 && buf[got - 1] == '\n' ? got - 1 : got);
  return x;
}

void stop_process(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

enum class Scene { still, moving_window, full_motion };

const char* scene_name(Scene scene) {
  switch (scene) {
    case Scene::still:
      return "still screen";
    case Scene::moving_window:
      return "moving window";
    case Scene::full_motion:
      return "full-screen motion";
  }
  return "";
}

// A child that animates the scene until it is ended: a 960x540 window with a patterned background moving
// over the black desktop every 16 ms, or a full-screen window repainted in a new colour every 8 ms.
// Steps the animator has drawn, shared with it.
std::atomic<uint64_t>* g_steps = nullptr;

pid_t start_animator(Scene scene, int w, int h) {
  if (scene == Scene::still) return -1;
  const pid_t pid = fork();
  if (pid != 0) return pid;
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  if (scene == Scene::moving_window) {
    constexpr int kW = 960, kH = 540;
    const xcb_window_t win = map_striped_window(c, s, kW, kH);
    for (uint32_t i = 0;; ++i) {
      // Back and forth across the screen, 8 pixels a step on each axis.
      const int span_x = w - kW, span_y = h - kH;
      const int px = int((i * 8) % uint32_t(2 * span_x)), py = int((i * 8) % uint32_t(2 * span_y));
      const uint32_t at[] = {uint32_t(px < span_x ? px : 2 * span_x - px),
                             uint32_t(py < span_y ? py : 2 * span_y - py)};
      xcb_configure_window(c, win, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, at);
      std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
      g_steps->fetch_add(1);
      usleep(16000);
    }
  }
  const xcb_window_t win = xcb_generate_id(c);
  const uint32_t values[] = {0x000000, 1};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, win, s->root, 0, 0, w, h, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, s->root_visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
  xcb_map_window(c, win);
  for (uint32_t i = 0;; ++i) {
    const uint32_t colour = (i * 0x102030u) & 0xFFFFFF;
    xcb_change_window_attributes(c, win, XCB_CW_BACK_PIXEL, &colour);
    xcb_clear_area(c, 0, win, 0, 0, 0, 0);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    g_steps->fetch_add(1);
    usleep(8000);
  }
}

// CPU seconds a process has used so far, from /proc.
double process_cpu(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return 0;
  char text[1024] = {};
  const size_t n = std::fread(text, 1, sizeof(text) - 1, f);
  std::fclose(f);
  text[n] = 0;
  const char* p = std::strrchr(text, ')');
  if (!p) return 0;
  // Fields after the name: state is the 3rd field of the line, utime the 14th, stime the 15th.
  unsigned long utime = 0, stime = 0;
  if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2) return 0;
  return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

struct Figures {
  double cpu = 0;     // the capturing process
  double server = 0;  // the X server over the same time
  long frames = 0;
  double seconds = 0;
  uint64_t steps = 0;  // the scene's steps over the same time
};

// The display capture loop on a source of the given kind, for `seconds`, its frames taken as they come.
Figures run_ours(pid_t server, double seconds, mirel_capture::WindowExclusion exclusion) {
  const double cpu0 = self_cpu_seconds();
  const double server0 = process_cpu(server);
  const uint64_t steps0 = g_steps->load();
  const auto t0 = std::chrono::steady_clock::now();
  Figures f;
  auto monitor = mirel_capture::find_monitor(std::nullopt);
  if (!monitor) return f;
  auto source = mirel_capture::open_duplication(*monitor, exclusion);
  if (!source) {
    std::printf("  capture not opened: %s\n", source.error().c_str());
    return f;
  }
  mirel_capture::FrameChannel channel = mirel_capture::make_frame_channel();
  std::atomic<bool> stop{false};
  mirel_capture::DeliveryCounts counts;
  std::thread loop([&] {
    const mirel_capture::LoopSettings settings{std::nullopt, 60, true};
    (void)mirel_capture::duplication_loop(**source, mirel_capture::system_capture_clock(), settings, stop,
                                          channel.sender, counts);
    channel.sender = mirel_capture::FrameSender();
  });
  const auto until = t0 + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < until) {
    // Pictures only: a slot where nothing changed sends an empty entry.
    if (auto frame = channel.receiver.recv_timeout(50); frame && !frame->unchanged) ++f.frames;
  }
  stop.store(true);
  while (!channel.receiver.is_closed()) (void)channel.receiver.recv_timeout(50);
  loop.join();
  source->reset();
  f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  f.cpu = self_cpu_seconds() - cpu0;
  f.server = process_cpu(server) - server0;
  f.steps = g_steps->load() - steps0;
  return f;
}

Figures run_ffmpeg(pid_t server, const std::string& display, int w, int h, double seconds) {
  int out[2];
  if (pipe(out) != 0) std::exit(1);
  const double server0 = process_cpu(server);
  const uint64_t steps0 = g_steps->load();
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 2);
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    const std::string dur = std::to_string(seconds);
    execlp("ffmpeg", "ffmpeg", "-nostdin", "-nostats", "-loglevel", "error", "-f", "x11grab", "-framerate", "60",
           "-video_size", size.c_str(), "-i", display.c_str(), "-t", dur.c_str(), "-c:v", "copy", "-progress", "pipe:1",
           "-f", "null", "-", nullptr);
    _exit(127);
  }
  close(out[1]);
  std::string progress;
  char buf[4096];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof(buf))) > 0) progress.append(buf, n);
  close(out[0]);
  rusage u{};
  int status = 0;
  wait4(pid, &status, 0, &u);
  Figures f;
  f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  f.cpu = cpu_seconds(u);
  f.server = process_cpu(server) - server0;
  f.steps = g_steps->load() - steps0;
  const size_t at = progress.rfind("frame=");
  if (at != std::string::npos) f.frames = std::atol(progress.c_str() + at + 6);
  return f;
}

// The X server's CPU with the scene alone: per second, and per step of the scene.
struct SceneCost {
  double per_second = 0;
  double per_step = 0;
};

SceneCost scene_alone(pid_t server, double seconds, bool redirected = false) {
  // Redirected as a capture that leaves windows out holds them, with nothing reading the pictures.
  xcb_connection_t* holder = redirected ? xcb_connect(nullptr, nullptr) : nullptr;
  if (holder) {
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(holder)).data;
    xcb_composite_redirect_subwindows(holder, screen->root, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    std::free(xcb_get_input_focus_reply(holder, xcb_get_input_focus(holder), nullptr));
  }
  const double cpu0 = process_cpu(server);
  const uint64_t steps0 = g_steps->load();
  const auto t0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const double cpu = process_cpu(server) - cpu0;
  const uint64_t steps = g_steps->load() - steps0;
  if (holder) xcb_disconnect(holder);
  return {cpu / wall, steps > 0 ? cpu / double(steps) : 0.0};
}

// The X server's CPU beyond what the scene costs alone: a scene that draws steps is charged per step
// drawn, since a capture may slow its steps down or speed them up.
double server_share(const Figures& f, const SceneCost& scene) {
  const double alone = scene.per_step > 0 ? scene.per_step * double(f.steps) : scene.per_second * f.seconds;
  return std::max(0.0, f.server - alone);
}

// The capture's total, its own CPU and the X server's share, per delivered frame or per second, in ms.
double total_ms(const Figures& f, const SceneCost& scene, bool per_second) {
  const double count = per_second ? f.seconds : double(f.frames);
  return count > 0 ? 1000.0 * (f.cpu + server_share(f, scene)) / count : 0;
}

void print(const char* what, const Figures& f, const SceneCost& scene) {
  std::printf(
      "  %-9s %5ld frames %5.1f fps  process %6.3f s  X server share %6.3f s  %7.3f ms/frame total"
      "  scene %.0f steps/s\n",
      what, f.frames, f.frames / f.seconds, f.cpu, server_share(f, scene), total_ms(f, scene, false),
      f.steps / f.seconds);
}

// More top-level windows below the scene's own, on a grid of overlapping 480x360 windows of flat colours.
std::vector<xcb_window_t> open_windows(xcb_connection_t* c, xcb_screen_t* s, int count, int w, int h) {
  std::vector<xcb_window_t> ids;
  for (int i = 0; i < count; ++i) {
    const xcb_window_t id = xcb_generate_id(c);
    const uint32_t colour = (uint32_t(i + 1) * 0x203A51u) & 0x7F7F7F;
    const int x = (i * 173) % std::max(1, w - 480), y = (i * 97) % std::max(1, h - 360);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, id, s->root, int16_t(x), int16_t(y), 480, 360, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, s->root_visual, XCB_CW_BACK_PIXEL, &colour);
    xcb_map_window(c, id);
    ids.push_back(id);
  }
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  return ids;
}

// The two panels a take keeps on the display: a 384x300 stop bar in the bottom-right corner and a
// 420x560 teleprompter at the right edge, on top of everything.
std::vector<xcb_window_t> open_panels(xcb_connection_t* c, xcb_screen_t* s, int w, int h) {
  const struct {
    int x, y, w, h;
    uint32_t colour;
  } panels[] = {{w - 24 - 384, h - 24 - 300, 384, 300, 0x202428}, {w - 24 - 420, (h - 560) / 2, 420, 560, 0x0E0E0F}};
  std::vector<xcb_window_t> ids;
  for (const auto& p : panels) {
    const xcb_window_t id = xcb_generate_id(c);
    const uint32_t values[] = {p.colour, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, id, s->root, int16_t(p.x), int16_t(p.y), uint16_t(p.w), uint16_t(p.h), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, s->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
                      values);
    xcb_map_window(c, id);
    ids.push_back(id);
  }
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  return ids;
}

}  // namespace

int main(int argc, char** argv) {
  g_steps = static_cast<std::atomic<uint64_t>*>(
      mmap(nullptr, sizeof(std::atomic<uint64_t>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
  const std::string only = argc > 2 ? argv[2] : "all";
  const int pairs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 2;
  const std::string captures = argc > 4 ? argv[4] : "shown,ours,ffmpeg";
  auto runs = [&](const char* name) { return captures.find(name) != std::string::npos; };
  struct Case {
    const char* key;
    Scene scene;
    int w, h;
    int windows;  // more top-level windows; with any, the two panels too
  };
  const Case cases[] = {
      {"still", Scene::still, 1920, 1080, 0},           {"moving", Scene::moving_window, 1920, 1080, 0},
      {"full", Scene::full_motion, 1920, 1080, 0},      {"4k", Scene::full_motion, 3840, 2160, 0},
      {"moving5", Scene::moving_window, 1920, 1080, 5}, {"moving20", Scene::moving_window, 1920, 1080, 20},
      {"full5", Scene::full_motion, 1920, 1080, 5},     {"full20", Scene::full_motion, 1920, 1080, 20}};
  for (const Case& c : cases) {
    if (only != "all" && only != c.key) continue;
    Xvfb x = start_xvfb(c.w, c.h);
    setenv("DISPLAY", x.display.c_str(), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    xcb_connection_t* conn = xcb_connect(nullptr, nullptr);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
    (void)open_windows(conn, screen, c.windows, c.w, c.h);
    const pid_t animator = start_animator(c.scene, c.w, c.h);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::vector<xcb_window_t> panels =
        c.windows > 0 ? open_panels(conn, screen, c.w, c.h) : std::vector<xcb_window_t>{};
    std::printf("%dx%d %s, %d more windows%s, at 60 fps on Xvfb %s (pid %d), %.0f s each, load average %.1f\n", c.w,
                c.h, scene_name(c.scene), c.windows, panels.empty() ? "" : " and two panels left out",
                x.display.c_str(), int(x.pid), seconds, load_average());
    std::fflush(stdout);
    // A still screen delivers one frame, so it is compared per second; the other scenes per frame.
    const bool per_second = c.scene == Scene::still;
    double shown_total = 0, ours_total = 0, ffmpeg_total = 0, redirection_total = 0;
    for (int round = 0; round < pairs; ++round) {
      // The scene alone is measured again before each round: the machine's pace drifts.
      const SceneCost scene = scene_alone(x.pid, std::min(seconds, 3.0));
      const SceneCost redirected = scene_alone(x.pid, std::min(seconds, 3.0), true);
      std::printf(
          "  X server with the scene alone: %.3f CPU s per s, %.3f ms per step; redirected %.3f CPU s per s, "
          "%.3f ms per step\n",
          scene.per_second, 1000.0 * scene.per_step, redirected.per_second, 1000.0 * redirected.per_step);
      Figures shown, ours, ffmpeg;
      if (runs("shown")) {
        shown = run_ours(x.pid, seconds, mirel_capture::WindowExclusion::off);
        print("as shown", shown, scene);
      }
      if (runs("unmarked"))
        print("unmarked", run_ours(x.pid, seconds, mirel_capture::WindowExclusion::when_available), scene);
      if (runs("ours")) {
        for (xcb_window_t id : panels) mirel_capture::exclude_window(id);
        ours = run_ours(x.pid, seconds, mirel_capture::WindowExclusion::when_available);
        for (xcb_window_t id : panels) mirel_capture::include_window(id);
        print("ours", ours, scene);
      }
      if (runs("ffmpeg")) {
        ffmpeg = run_ffmpeg(x.pid, x.display, c.w, c.h, seconds);
        print("ffmpeg", ffmpeg, scene);
      }
      std::fflush(stdout);
      shown_total += total_ms(shown, scene, per_second);
      ours_total += total_ms(ours, scene, per_second);
      ffmpeg_total += total_ms(ffmpeg, scene, per_second);
      // What redirection alone costs the server over the frames of our capture.
      const double extra =
          per_second ? redirected.per_second - scene.per_second
                     : (redirected.per_step - scene.per_step) * double(ours.steps) / std::max(1.0, double(ours.frames));
      redirection_total += 1000.0 * std::max(0.0, extra);
    }
    if (ffmpeg_total > 0 && shown_total > 0 && ours_total > 0) {
      const char* unit = per_second ? "second" : "delivered frame";
      std::printf(
          "  per %s: as shown %.3f ms, ours %.3f ms (of it the server's redirection alone %.3f ms), ffmpeg "
          "%.3f ms; ours / as shown %.2f, ours / ffmpeg %.2f (load average %.1f)\n",
          unit, shown_total / pairs, ours_total / pairs, redirection_total / pairs, ffmpeg_total / pairs,
          ours_total / shown_total, ours_total / ffmpeg_total, load_average());
    }
    if (animator > 0) stop_process(animator);
    xcb_disconnect(conn);
    stop_process(x.pid);
  }
  return 0;
}
