#include "mirel_platform/system.h"

#include <sys/random.h>
#include <sys/statvfs.h>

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
  struct statvfs info{};
  if (::statvfs(path.c_str(), &info) != 0) {
    return fail("free disk space of {}: {}", path.string(), os_error_text(errno));
  }
  return static_cast<uint64_t>(info.f_bavail) * static_cast<uint64_t>(info.f_frsize);
}

}  // namespace mirel_platform
