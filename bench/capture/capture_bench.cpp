// Display capture cost per delivered frame: the capturing process's CPU plus the X server's share (its CPU
// while the capture runs, less what the scene's steps drawn meanwhile cost it alone), for our capture and
// for `ffmpeg -f x11grab` on the same private Xvfb display at 60 fps. Scenes: a still screen, a window
// moving over a still desktop at 1080p, and full-screen motion (the whole screen repainted about 100 times
// a second) at 1080p and 3840x2160. Each scene runs in pairs (two by default), each pair the scene alone,
// ours, then ffmpeg, and the load average is printed with each scene.
// Run: build/bench/capture/bench_capture [seconds] [still|moving|full|4k|all] [pairs]
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/process_usage.h"
#include "fixtures/striped_window.h"
#include "mirel_capture/screen_capture.h"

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
      const uint32_t at[] = {uint32_t(px < span_x ? px : 2 * span_x - px), uint32_t(py < span_y ? py : 2 * span_y - py)};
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

Figures run_ours(pid_t server, double seconds) {
  const double cpu0 = self_cpu_seconds();
  const double server0 = process_cpu(server);
  const uint64_t steps0 = g_steps->load();
  const auto t0 = std::chrono::steady_clock::now();
  auto started = mirel_capture::start_screen_capture(std::nullopt, mirel_capture::PrimaryDisplay{}, 60, true);
  Figures f;
  if (!started) return f;
  mirel_capture::ScreenCapture& capture = *started;
  const auto until = t0 + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < until) {
    if (capture.frames.recv_timeout(50)) ++f.frames;
  }
  (void)mirel_capture::stop_screen_capture(capture);
  while (true) {
    auto frame = capture.frames.recv_timeout(200);
    if (!frame && frame.error() != "timed out waiting on channel") break;
  }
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

SceneCost scene_alone(pid_t server, double seconds) {
  const double cpu0 = process_cpu(server);
  const uint64_t steps0 = g_steps->load();
  const auto t0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const double cpu = process_cpu(server) - cpu0;
  const uint64_t steps = g_steps->load() - steps0;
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
  std::printf("  %-8s %5ld frames %5.1f fps  process %6.3f s  X server share %6.3f s  %7.3f ms/frame total"
              "  scene %.0f steps/s\n",
              what, f.frames, f.frames / f.seconds, f.cpu, server_share(f, scene), total_ms(f, scene, false),
              f.steps / f.seconds);
}

}  // namespace

int main(int argc, char** argv) {
  g_steps = static_cast<std::atomic<uint64_t>*>(
      mmap(nullptr, sizeof(std::atomic<uint64_t>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
  const std::string only = argc > 2 ? argv[2] : "all";
  const int pairs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 2;
  struct Case {
    const char* key;
    Scene scene;
    int w, h;
  };
  const Case cases[] = {{"still", Scene::still, 1920, 1080},
                        {"moving", Scene::moving_window, 1920, 1080},
                        {"full", Scene::full_motion, 1920, 1080},
                        {"4k", Scene::full_motion, 3840, 2160}};
  for (const Case& c : cases) {
    if (only != "all" && only != c.key) continue;
    Xvfb x = start_xvfb(c.w, c.h);
    setenv("DISPLAY", x.display.c_str(), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const pid_t animator = start_animator(c.scene, c.w, c.h);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::printf("%dx%d %s at 60 fps on Xvfb %s, %.0f s each, load average %.1f\n", c.w, c.h, scene_name(c.scene),
                x.display.c_str(), seconds, load_average());
    // A still screen delivers one frame, so it is compared per second; the other scenes per frame.
    const bool per_second = c.scene == Scene::still;
    double ours_total = 0, ffmpeg_total = 0;
    for (int round = 0; round < pairs; ++round) {
      // The scene alone is measured again before each pair: the machine's pace drifts.
      const SceneCost scene = scene_alone(x.pid, std::min(seconds, 3.0));
      std::printf("  X server with the scene alone: %.3f CPU s per s, %.3f ms per step\n", scene.per_second,
                  1000.0 * scene.per_step);
      const Figures ours = run_ours(x.pid, seconds);
      print("ours", ours, scene);
      const Figures ffmpeg = run_ffmpeg(x.pid, x.display, c.w, c.h, seconds);
      print("ffmpeg", ffmpeg, scene);
      ours_total += total_ms(ours, scene, per_second);
      ffmpeg_total += total_ms(ffmpeg, scene, per_second);
    }
    if (ffmpeg_total > 0) {
      std::printf("  per %s: ours %.3f ms, ffmpeg %.3f ms, ratio %.2f (load average %.1f)\n",
                  per_second ? "second" : "delivered frame", ours_total / pairs, ffmpeg_total / pairs,
                  ours_total / ffmpeg_total, load_average());
    }
    if (animator > 0) stop_process(animator);
    stop_process(x.pid);
  }
  return 0;
}
