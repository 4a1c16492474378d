// Display capture cost: CPU seconds of the capturing process per frame and frames per second, for our
// capture and for `ffmpeg -f x11grab` on the same private Xvfb display at the same rate. A child process
// repaints the whole screen about 120 times a second so every frame slot has a full-screen change; a
// still screen is measured too. Run: build/bench/capture/bench_capture [seconds]

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "mirel_capture/screen_capture.h"

namespace {

using mirel_capture::CaptureRegion;

double cpu_seconds(const rusage& u) {
  return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

double self_cpu() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return cpu_seconds(u);
}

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

// A child that repaints a full-screen window every 8 ms until it is ended.
pid_t start_animator(int w, int h) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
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
    usleep(8000);
  }
}

struct Figures {
  double cpu = 0;
  long frames = 0;
  double seconds = 0;
};

Figures run_ours(double seconds) {
  const double cpu0 = self_cpu();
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
  f.cpu = self_cpu() - cpu0;
  return f;
}

Figures run_ffmpeg(const std::string& display, int w, int h, double seconds) {
  int out[2];
  if (pipe(out) != 0) std::exit(1);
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
  const size_t at = progress.rfind("frame=");
  if (at != std::string::npos) f.frames = std::atol(progress.c_str() + at + 6);
  return f;
}

void print(const char* what, const Figures& f) {
  std::printf("  %-28s %6ld frames %6.1f fps  CPU %6.3f s  %7.3f ms CPU/frame\n", what, f.frames, f.frames / f.seconds,
              f.cpu, f.frames ? 1000.0 * f.cpu / f.frames : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
  for (auto [w, h] : {std::pair{1920, 1080}, std::pair{3840, 2160}}) {
    Xvfb x = start_xvfb(w, h);
    setenv("DISPLAY", x.display.c_str(), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::printf("%dx%d at 60 fps on Xvfb %s, %.0f s each\n", w, h, x.display.c_str(), seconds);
    const Figures still = run_ours(seconds);
    print("ours, still screen", still);
    const pid_t animator = start_animator(w, h);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const Figures ours = run_ours(seconds);
    print("ours, full-screen motion", ours);
    const Figures ffmpeg = run_ffmpeg(x.display, w, h, seconds);
    print("ffmpeg x11grab, same motion", ffmpeg);
    if (ffmpeg.cpu > 0) std::printf("  CPU ratio ours / ffmpeg: %.2f\n", ours.cpu / ffmpeg.cpu);
    stop_process(animator);
    stop_process(x.pid);
  }
  return 0;
}
