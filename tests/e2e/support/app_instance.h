#pragma once
// One instance of an executable started under the test display with folders of its own, and the
// outside views a test has of it: its log, its tray menu, screenshots of its window.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "mirel_testing/support.h"

namespace e2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline std::string capture(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

// One started instance with its own XDG folders.
class Instance {
 public:
  explicit Instance(const mirel_testing::TempDir& home) : m_home(home.path()) {}
  ~Instance() {
    if (m_pid > 0 && !m_exit) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
    }
  }

  // An environment variable of the started process.
  void set_env(std::string name, std::string value) { m_env.emplace_back(std::move(name), std::move(value)); }
  // The started process writes its console into a pipe nobody reads any more, as after the
  // terminal or the program reading its output went away.
  void hang_up_console() { m_console_hung_up = true; }
  // No file the started process writes may grow past `bytes`: a write beyond fails with EFBIG, as
  // on a disk that is full.
  void limit_file_size(rlim_t bytes) { m_file_size_limit = bytes; }

  pid_t start(const char* exe) {
    pid_t pid = ::fork();
    if (pid == 0) {
      for (const auto& [name, value] : m_env) ::setenv(name.c_str(), value.c_str(), 1);
      for (const char* dir : {"config", "data", "cache", "runtime"}) fs::create_directories(m_home / dir);
      ::setenv("XDG_CONFIG_HOME", (m_home / "config").c_str(), 1);
      ::setenv("XDG_DATA_HOME", (m_home / "data").c_str(), 1);
      ::setenv("XDG_CACHE_HOME", (m_home / "cache").c_str(), 1);
      ::chmod((m_home / "runtime").c_str(), 0700);
      ::setenv("XDG_RUNTIME_DIR", (m_home / "runtime").c_str(), 1);
      ::setenv("TARNO_LOG", "debug", 1);
      ::setenv("NO_COLOR", "1", 1);
      int out = ::open((m_home / "console.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      if (int ends[2]; m_console_hung_up && ::pipe(ends) == 0) {
        ::close(ends[0]);
        ::close(out);
        out = ends[1];
      }
      ::dup2(out, 1);
      ::dup2(out, 2);
      if (m_file_size_limit) {
        // An ignored signal stays ignored across exec, so writes fail instead of ending the process.
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{*m_file_size_limit, *m_file_size_limit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
      }
      ::execl(exe, exe, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    return pid;
  }

  void launch(const char* exe) { m_pid = start(exe); }

  // The exit code once the process ends within `timeout`; none while it still runs.
  static std::optional<int> wait_exit(pid_t pid, std::chrono::milliseconds timeout) {
    auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid)
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
  }
  std::optional<int> wait_exit(std::chrono::milliseconds timeout) {
    m_exit = wait_exit(m_pid, timeout);
    return m_exit;
  }

  std::string log() const {
    std::string text;
    fs::path folder = m_home / "data" / "com.tarno.desktop" / "logs";
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) text += mirel_testing::read_file(entry.path());
    return text;
  }

  // The first log line holding `needle`, waiting up to `timeout` for it. The bounds of these waits are
  // for a busy machine: a start that logs within 5 s on a quiet one took over 20 under load.
  std::optional<std::string> wait_log(const std::string& needle, std::chrono::milliseconds timeout = 60s) const {
    auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
      std::string text = log();
      if (size_t at = text.find(needle); at != std::string::npos) {
        size_t end = text.find('\n', at);
        return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
      }
      std::this_thread::sleep_for(50ms);
    }
    return std::nullopt;
  }

  // Chooses a tray menu item by its label through the menu the tray icon exports.
  bool choose_tray_item(const std::string& label, std::chrono::milliseconds timeout = 60s) const {
    auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
      for (const std::string& name : bus_names_of(m_pid)) {
        std::string layout =
            capture(fmt::format("gdbus call --session --dest {} --object-path /org/ayatana/NotificationItem/main/Menu "
                                "--method com.canonical.dbusmenu.GetLayout -- 0 -1 '[]' 2>/dev/null",
                                name));
        std::smatch match;
        std::regex item("\\((\\d+), \\{'label': <'" + label + "'>\\}");
        if (std::regex_search(layout, match, item)) {
          capture(
              fmt::format("gdbus call --session --dest {} --object-path /org/ayatana/NotificationItem/main/Menu "
                          "--method com.canonical.dbusmenu.Event -- {} clicked '<0>' 0 2>&1",
                          name, match[1].str()));
          return true;
        }
      }
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  // Takes screenshots of this instance's window (raised above the windows of other tests on the
  // display) until the page has painted its dark background; keeps the last one for looking at.
  bool screenshot_painted(const std::string& name, std::chrono::milliseconds timeout = 60s) const {
    std::string file = fmt::format("{}/{}.png", TARNO_BINARY_DIR, name);
    auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
      std::string window = capture(fmt::format("xdotool search --onlyvisible --pid {} 2>/dev/null | head -1", m_pid));
      if (!window.empty()) {
        window.erase(window.find_last_not_of(" \n") + 1);
        capture(fmt::format("xdotool windowraise {0} 2>&1; import -window {0} {1} 2>&1", window, file));
        // A corner away from the logo: the splash and the check page are #0e0e0f, the editor's title
        // bar is the theme's backdrop, and #060607 when the first-run welcome dims it.
        std::string pixel = capture(fmt::format("convert {} -format '%[hex:p{{4,4}}]' info: 2>/dev/null", file));
        if (near_any(pixel, {0x0E0E0F, 0x08080A, 0x060607})) {
          std::printf("screenshot: %s\n", file.c_str());
          return true;
        }
      }
      std::this_thread::sleep_for(250ms);
    }
    return false;
  }

  pid_t pid() const { return m_pid; }

 private:
  // Whether a hex colour like "0E0E0F" lies within two steps of one of `colours` in each channel:
  // the dim over the page is blended, and its last bit differs between drivers.
  static bool near_any(const std::string& hex, std::initializer_list<uint32_t> colours) {
    if (hex.size() < 6) return false;
    char* end = nullptr;
    const std::string rgb = hex.substr(0, 6);
    const uint32_t value = uint32_t(std::strtoul(rgb.c_str(), &end, 16));
    if (end != rgb.c_str() + 6) return false;
    for (const uint32_t colour : colours) {
      bool near = true;
      for (int shift : {0, 8, 16})
        near = near && std::abs(int((value >> shift) & 0xFF) - int((colour >> shift) & 0xFF)) <= 2;
      if (near) return true;
    }
    return false;
  }

  static std::vector<std::string> bus_names_of(pid_t pid) {
    std::vector<std::string> names;
    std::string listed = capture(
        "gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus "
        "--method org.freedesktop.DBus.ListNames 2>/dev/null");
    std::regex unique("':[0-9.]+'");
    for (auto it = std::sregex_iterator(listed.begin(), listed.end(), unique); it != std::sregex_iterator(); ++it) {
      std::string name = it->str().substr(1, it->str().size() - 2);
      std::string owner =
          capture(fmt::format("gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus "
                              "--method org.freedesktop.DBus.GetConnectionUnixProcessID {} 2>/dev/null",
                              name));
      if (owner.find(fmt::format("uint32 {},", pid)) != std::string::npos) names.push_back(name);
    }
    return names;
  }

  fs::path m_home;
  std::vector<std::pair<std::string, std::string>> m_env;
  bool m_console_hung_up = false;
  std::optional<rlim_t> m_file_size_limit;
  pid_t m_pid = -1;
  std::optional<int> m_exit;
};

}  // namespace e2e
