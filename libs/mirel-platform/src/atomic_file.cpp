#include "mirel_platform/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace mirel_platform {
namespace fs = std::filesystem;

fs::path temp_path_for(const fs::path& target, std::string_view temp_extension) {
  fs::path temp = target;
  temp.replace_extension(fs::path(std::string(temp_extension)));
  return temp;
}

namespace {

Status sync_folder(const fs::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail("open {}: {}", folder.string(), os_error_text(errno));
  const int result = ::fsync(fd);
  const int err = errno;
  ::close(fd);
  // Some file systems refuse fsync on a folder; the rename is already done, so that is not fatal.
  if (result != 0 && err != EINVAL && err != EROFS) return fail("sync {}: {}", folder.string(), os_error_text(err));
  return {};
}

}  // namespace

Status commit_temp_file(const fs::path& temp, const fs::path& target) {
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return fail("rename {}: {}", target.string(), os_error_text(err));
  }
  return sync_folder(target.parent_path());
}

Status write_file_atomic(const fs::path& target, std::string_view bytes, std::string_view temp_extension) {
  const fs::path temp = temp_path_for(target, temp_extension);
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail("create {}: {}", temp.string(), os_error_text(errno));
  auto abandon = [&](std::string_view step) {
    const int err = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    return fail("{} {}: {}", step, temp.string(), os_error_text(err));
  };
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return abandon("write");
    }
    done += static_cast<size_t>(wrote);
  }
  if (::fsync(fd) != 0) return abandon("sync");
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return fail("close {}: {}", temp.string(), os_error_text(err));
  }
  return commit_temp_file(temp, target);
}

}  // namespace mirel_platform
