#pragma once
// A sound file played into a sink of the test sound server for the life of the object: paplay,
// started here and ended here by its process id, so no sound outlives the test that played it.

#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace mirel_testing {

class PlayedSound {
 public:
  PlayedSound(const std::string& sink, const std::filesystem::path& wav) {
    const std::string device = "--device=" + sink;
    m_pid = ::fork();
    if (m_pid == 0) {
      ::execlp("paplay", "paplay", device.c_str(), wav.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~PlayedSound() {
    if (m_pid > 0) {
      ::kill(m_pid, SIGTERM);
      ::waitpid(m_pid, nullptr, 0);
    }
  }
  PlayedSound(const PlayedSound&) = delete;
  PlayedSound& operator=(const PlayedSound&) = delete;

  // Waits until this player's own stream plays on the server (a busy computer starts paplay late);
  // another player's stream does not count.
  bool wait_playing(std::chrono::milliseconds timeout) const {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!playing()) {
      if (m_pid <= 0 || std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

 private:
  // A stream of this process that is not corked, from the server's list of playing streams.
  bool playing() const {
    FILE* list = ::popen("pactl list sink-inputs 2>/dev/null", "r");
    if (!list) return false;
    const std::string mine = "application.process.id = \"" + std::to_string(m_pid) + "\"";
    bool uncorked = false, found = false;
    char line[1024];
    while (!found && ::fgets(line, sizeof line, list)) {
      const std::string text = line;
      if (text.starts_with("Sink Input #")) uncorked = false;
      if (text.find("Corked: no") != std::string::npos) uncorked = true;
      if (uncorked && text.find(mine) != std::string::npos) found = true;
    }
    ::pclose(list);
    return found;
  }

  pid_t m_pid = -1;
};

}  // namespace mirel_testing
