#include "mirel_platform/system.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

namespace mirel_platform {

Status random_bytes(std::span<std::byte> out) {
  size_t done = 0;
  while (done < out.size()) {
    const ssize_t got = ::getrandom(out.data() + done, out.size() - done, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail("random source: {}", os_error_text(errno));
    }
    done += static_cast<size_t>(got);
  }
  return {};
}

Result<uint64_t> free_disk_space(const std::filesystem::path& path) {
  struct statvfs info {};
  if (::statvfs(path.c_str(), &info) != 0) {
    return fail("free disk space of {}: {}", path.string(), os_error_text(errno));
  }
  return static_cast<uint64_t>(info.f_bavail) * static_cast<uint64_t>(info.f_frsize);
}

StderrCapture::StderrCapture() {
  // A memory file, not a pipe: a writer never blocks on a full buffer nobody reads yet.
  m_file = ::memfd_create("stderr-capture", MFD_CLOEXEC);
  if (m_file < 0) return;
  m_saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (m_saved < 0 || ::dup2(m_file, STDERR_FILENO) < 0) {
    if (m_saved >= 0) ::close(m_saved);
    ::close(m_file);
    m_saved = m_file = -1;
  }
}

StderrCapture::~StderrCapture() { (void)finish(); }

std::string StderrCapture::finish() {
  if (m_file < 0) return {};
  ::dup2(m_saved, STDERR_FILENO);
  ::close(m_saved);
  std::string text;
  char chunk[4096];
  for (off_t at = 0;;) {
    const ssize_t got = ::pread(m_file, chunk, sizeof chunk, at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || text.size() > 64 * 1024) break;
    text.append(chunk, static_cast<size_t>(got));
    at += got;
  }
  ::close(m_file);
  m_saved = m_file = -1;
  return text;
}

}  // namespace mirel_platform
