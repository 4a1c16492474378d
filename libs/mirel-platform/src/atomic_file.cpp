#include "mirel_platform/atomic_file.h"

#include "mirel_platform/file_io.h"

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
  auto fd = open_file(folder.empty() ? fs::path(".") : folder, O_RDONLY | O_DIRECTORY);
  if (!fd) return fail("open {}: {}", folder.string(), fd.error());
  const int result = ::fsync(fd->get());
  const int err = errno;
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
  ::unlink(temp.c_str());  // one left by a crash keeps its old mode through O_TRUNC
  auto fd = open_file(temp, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (!fd) return fail("create {}: {}", temp.string(), fd.error());
  auto abandon = [&](std::string_view step, int err) {
    fd->reset();
    ::unlink(temp.c_str());
    return fail("{} {}: {}", step, temp.string(), os_error_text(err));
  };
  if (int err = write_all(fd->get(), bytes)) return abandon("write", err);
  if (::fsync(fd->get()) != 0) return abandon("sync", errno);
  if (int err = fd->close()) return abandon("close", err);
  return commit_temp_file(temp, target);
}

}  // namespace mirel_platform
