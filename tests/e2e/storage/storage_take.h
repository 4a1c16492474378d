#pragma once
// What the storage tests of the real executable share: sound played into the test services' audio
// devices, a window moving on their display, the take folders the instance leaves, and starting the
// check executable with its preferences.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include <nlohmann/json.hpp>

#include "support/app_instance.h"
#include "x11_test_window.h"

namespace e2e {

// A tone played into the virtual microphone and into the system output for as long as the object
// lives.
class Sound {
 public:
  Sound() {
    m_pid = ::fork();
    if (m_pid == 0) {
      ::setpgid(0, 0);
      const char* script =
          "for sink in micfeed sysaudio; do "
          "sox -q -n -r 48000 -c 2 -t wav - synth 1800 sine 440 vol 0.4 2>/dev/null | paplay --device=$sink & done; "
          "wait";
      ::execl("/bin/sh", "sh", "-c", script, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::setpgid(m_pid, m_pid);
  }
  ~Sound() {
    if (m_pid > 0) {
      ::kill(-m_pid, SIGTERM);
      ::waitpid(m_pid, nullptr, 0);
    }
  }

 private:
  pid_t m_pid = -1;
};

// A window moving every few milliseconds inside the region the checks record (200, 200, 640×360),
// so the display changes there all the time and the capture sends its full frame rate.
class MovingWindow {
 public:
  MovingWindow() : m_thread([this] { move(); }) {}
  ~MovingWindow() {
    m_stop = true;
    m_thread.join();
  }

 private:
  void move() {
    mirel_capture::testing::TestDisplay display;
    if (!display.ok()) return;
    const xcb_window_t window = display.window(200, 200, 160, 120, 0x2060E0);
    for (int i = 0; !m_stop; ++i) {
      // Above the program's own windows, which may cover the region.
      const uint32_t above[] = {XCB_STACK_MODE_ABOVE};
      xcb_configure_window(display.conn(), window, XCB_CONFIG_WINDOW_STACK_MODE, above);
      display.move(window, 200 + (i * 13) % 480, 200 + (i * 7) % 240);
      std::this_thread::sleep_for(5ms);
    }
    display.destroy(window);
  }

  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

// The folder the instances of `home` keep their takes in.
inline fs::path recovery_folder(const mirel_testing::TempDir& home) {
  std::error_code ec;
  for (const auto& app : fs::directory_iterator(home / "cache", ec))
    if (fs::is_directory(app.path() / "temp" / "tarno-recovery")) return app.path() / "temp" / "tarno-recovery";
  return {};
}

// A command's failure as the page sees it.
inline nlohmann::json error(const std::string& text) { return nlohmann::json{{"error", text}}; }

inline void copy_folder(const fs::path& from, const fs::path& to) {
  fs::create_directories(to.parent_path());
  fs::copy(from, to, fs::copy_options::recursive);
}

// The newest take folder (the highest number) in `recovery`.
inline std::optional<fs::path> newest_take(const fs::path& recovery) {
  std::optional<fs::path> newest;
  uint64_t highest = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(recovery, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (const uint64_t number = std::stoull(name); !newest || number > highest) {
      highest = number;
      newest = entry.path();
    }
  }
  return newest;
}

// Starts the storage check executable of `home` with the preferences `prefs` ("check-run" names the
// page's steps) and the test services' sound server.
inline void launch_check(Instance& app, const mirel_testing::TempDir& home, const nlohmann::json& prefs) {
  fs::create_directories(home / "config" / "com.tarno.desktop");
  mirel_testing::write_file(home / "config" / "com.tarno.desktop" / "prefs.json", prefs.dump());
  app.set_env("PULSE_SERVER", fmt::format("unix:{}/pulse/native", std::getenv("XDG_RUNTIME_DIR")));
  app.launch(STORAGE_CHECK_EXE);
}

// The payload of the page event `name`, waiting up to `timeout` for it.
inline nlohmann::json page_event(const Instance& app, const std::string& name, std::chrono::milliseconds timeout) {
  auto line = app.wait_log("page event " + name + ": ", timeout);
  if (!line) {
    ADD_FAILURE() << "no page event " << name << "\n" << app.log();
    return nlohmann::json::object();
  }
  return nlohmann::json::parse(line->substr(line->find(": ") + 2));
}

}  // namespace e2e
