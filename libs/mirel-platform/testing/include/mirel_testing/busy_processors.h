#pragma once
// Keeps processors busy for the life of the object: child processes that spin, started here and ended
// here by their process ids. Tests of flows that users run on a busy computer hold one.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace mirel_testing {

class BusyProcessors {
 public:
  // `count` spinning processes, each on any processor the scheduler gives it.
  explicit BusyProcessors(unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
      const pid_t pid = ::fork();
      if (pid == 0) {
        volatile unsigned long n = 0;
        for (;;) {
          n = n + 1;
        }
      }
      if (pid > 0) m_pids.push_back(pid);
    }
  }
  ~BusyProcessors() {
    for (pid_t pid : m_pids) ::kill(pid, SIGKILL);
    for (pid_t pid : m_pids) ::waitpid(pid, nullptr, 0);
  }
  BusyProcessors(const BusyProcessors&) = delete;
  BusyProcessors& operator=(const BusyProcessors&) = delete;

  // Twice as many spinning processes as the machine has processors.
  static unsigned twice_the_processors() {
    const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? unsigned(2 * n) : 4u;
  }

 private:
  std::vector<pid_t> m_pids;
};

}  // namespace mirel_testing
