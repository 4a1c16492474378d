#pragma once
// A disk that is full for this process: while the object lives no file grows beyond `bytes`
// (RLIMIT_FSIZE), and a write past that fails with EFBIG instead of raising SIGXFSZ.

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>

namespace mirel_testing {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    if (::getrlimit(RLIMIT_FSIZE, &m_old) != 0) return;
    m_signal = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = m_old;
    limit.rlim_cur = m_old.rlim_max == RLIM_INFINITY ? bytes : std::min(bytes, m_old.rlim_max);
    m_active = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() {
    if (m_active) ::setrlimit(RLIMIT_FSIZE, &m_old);
    if (m_signal != SIG_ERR) ::signal(SIGXFSZ, m_signal);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool active() const { return m_active; }

 private:
  rlimit m_old{};
  sighandler_t m_signal = SIG_ERR;
  bool m_active = false;
};

}  // namespace mirel_testing
