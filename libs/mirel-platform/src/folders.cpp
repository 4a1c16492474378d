#include "mirel_platform/folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace mirel_platform::folders {
namespace {

namespace fs = std::filesystem;

// An XDG base folder: the variable when it holds an absolute path, else HOME + fallback.
std::optional<fs::path> xdg_base(const char* variable, const char* home_relative) {
  if (const char* value = std::getenv(variable); value && *value == '/') return fs::path(value);
  if (const char* home = std::getenv("HOME"); home && *home == '/') return fs::path(home) / home_relative;
  return std::nullopt;
}

}  // namespace

std::optional<fs::path> roaming_app_data() {
  auto base = xdg_base("XDG_CONFIG_HOME", ".config");
  if (!base) return std::nullopt;
  return *base / kAppIdentifier;
}

std::optional<fs::path> local_app_data() {
  auto base = xdg_base("XDG_DATA_HOME", ".local/share");
  if (!base) return std::nullopt;
  return *base / kAppIdentifier;
}

std::optional<fs::path> app_cache() {
  auto base = xdg_base("XDG_CACHE_HOME", ".cache");
  if (!base) return std::nullopt;
  return *base / kAppIdentifier;
}

Status create_private_dirs(const fs::path& dir) {
  fs::path path;
  for (const auto& part : dir) {
    path /= part;
    if (::mkdir(path.c_str(), 0700) == 0) continue;
    const int err = errno;
    struct stat info {};
    if (err != EEXIST) return fail("create {}: {}", path.string(), os_error_text(err));
    if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
      return fail("create {}: {}", path.string(), os_error_text(ENOTDIR));
    }
  }
  return {};
}

Result<fs::path> ensure_private_dir(const fs::path& dir) {
  if (dir.has_parent_path()) (void)create_private_dirs(dir.parent_path());
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return fail("temp folder {}: cannot create: {}", dir.string(), os_error_text(errno));
  }
  // Open without following a link, then judge what was opened, so the check and the use agree.
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    struct stat link_info {};
    if (::lstat(dir.c_str(), &link_info) == 0 && S_ISLNK(link_info.st_mode)) {
      return fail("temp folder {} is a symbolic link; refusing to use it", dir.string());
    }
    if (err == ENOTDIR) return fail("temp folder {} is not a directory", dir.string());
    return fail("temp folder {}: cannot open: {}", dir.string(), os_error_text(err));
  }
  struct stat info {};
  const int stat_result = ::fstat(fd, &info);
  const int stat_errno = errno;
  Result<fs::path> verdict = dir;
  if (stat_result != 0) {
    verdict = fail("temp folder {}: cannot read its owner: {}", dir.string(), os_error_text(stat_errno));
  } else if (info.st_uid != ::geteuid()) {
    verdict = fail("temp folder {} is owned by uid {}, not by this user (uid {}); refusing to use it", dir.string(),
                   info.st_uid, ::geteuid());
  } else if ((info.st_mode & 0077) != 0 && ::fchmod(fd, 0700) != 0) {
    verdict = fail("temp folder {}: cannot restrict it to this user: {}", dir.string(), os_error_text(errno));
  }
  ::close(fd);
  return verdict;
}

Result<fs::path> temp_dir() {
  auto cache = app_cache();
  if (!cache) return fail_text("temp folder: neither XDG_CACHE_HOME nor HOME is set");
  return ensure_private_dir(*cache / "temp");
}

}  // namespace mirel_platform::folders
