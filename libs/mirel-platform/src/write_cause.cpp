#include "mirel_platform/write_cause.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

namespace mirel_platform {

std::string_view write_cause_name(WriteCause cause) {
  switch (cause) {
    case WriteCause::no_space:
      return "no-space";
    case WriteCause::no_permission:
      return "no-permission";
    case WriteCause::folder_gone:
      return "folder-gone";
    case WriteCause::read_only_file:
      return "read-only-file";
    case WriteCause::read_only_disk:
      return "read-only-disk";
  }
  return "no-permission";
}

std::optional<int> carried_os_error(std::string_view text) {
  constexpr std::string_view kMark = "(os error ";
  const size_t at = text.rfind(kMark);
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view rest = text.substr(at + kMark.size());
  int value = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
  if (error != std::errc() || end == rest.data() || end == rest.data() + rest.size() || *end != ')' || value <= 0)
    return std::nullopt;
  return value;
}

std::optional<WriteCause> write_cause(const std::filesystem::path& target, std::string_view error_text) {
  const std::optional<int> error = carried_os_error(error_text);
  if (!error) return std::nullopt;
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  switch (*error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:  // beyond the largest file the disk or the process may write
      return WriteCause::no_space;
    case EROFS:
      return WriteCause::read_only_disk;
    case EACCES:
    case EPERM: {
      struct stat file {};
      const bool read_only = ::lstat(target.c_str(), &file) == 0 && S_ISREG(file.st_mode) &&
                             ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0;
      return read_only ? WriteCause::read_only_file : WriteCause::no_permission;
    }
    case ENOENT:
    case ENOTDIR: {
      struct stat dir {};
      if (::stat(folder.c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode)) return WriteCause::folder_gone;
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

}  // namespace mirel_platform
