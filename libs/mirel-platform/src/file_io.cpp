#include "mirel_platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

namespace mirel_platform {

void UniqueFd::reset(int fd) {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = fd;
}

int UniqueFd::close() {
  if (m_fd < 0) return 0;
  const int closed = ::close(release());
  return closed == 0 ? 0 : errno;
}

Result<UniqueFd> open_file(const std::filesystem::path& path, int flags, mode_t mode) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  if (fd < 0) return fail_text(os_error_text(errno));
  return UniqueFd(fd);
}

Result<std::pair<UniqueFd, UniqueFd>> make_pipe(int extra_flags) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | extra_flags) != 0) return fail_text(os_error_text(errno));
  return std::pair{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

int write_all(int fd, std::span<const uint8_t> data, size_t* written) {
  size_t done = 0;
  int error = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (written) *written = done;
  return error;
}

int write_all(int fd, std::string_view data, size_t* written) {
  return write_all(fd, std::span(reinterpret_cast<const uint8_t*>(data.data()), data.size()), written);
}

int write_all_at(int fd, uint64_t offset, std::span<iovec> pieces) {
  iovec* piece = pieces.data();
  int count = static_cast<int>(pieces.size());
  while (count > 0) {
    const ssize_t n = ::pwritev(fd, piece, count, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    offset += static_cast<uint64_t>(n);
    auto left = static_cast<size_t>(n);
    while (count > 0 && left >= piece->iov_len) {
      left -= piece->iov_len;
      ++piece;
      --count;
    }
    if (count > 0) {
      piece->iov_base = static_cast<uint8_t*>(piece->iov_base) + left;
      piece->iov_len -= left;
    }
  }
  return 0;
}

int read_exact_at(int fd, uint64_t offset, std::span<uint8_t> out) {
  size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return kEndOfFile;
    done += static_cast<size_t>(n);
  }
  return 0;
}

int read_some(int fd, std::span<uint8_t> out, size_t& got) {
  for (;;) {
    const ssize_t n = ::read(fd, out.data(), out.size());
    if (n < 0 && errno == EINTR) continue;
    got = n < 0 ? 0 : static_cast<size_t>(n);
    return n < 0 ? errno : 0;
  }
}

int read_to_end(int fd, std::vector<uint8_t>& out) {
  uint8_t chunk[64 * 1024];
  for (;;) {
    size_t got = 0;
    if (int error = read_some(fd, chunk, got)) return error;
    if (got == 0) return 0;
    out.insert(out.end(), chunk, chunk + got);
  }
}

Result<std::vector<uint8_t>> read_file(const std::filesystem::path& path) {
  auto fd = open_file(path, O_RDONLY);
  if (!fd) return std::unexpected(fd.error());
  std::vector<uint8_t> bytes;
  if (int error = read_to_end(fd->get(), bytes)) return fail_text(os_error_text(error));
  return bytes;
}

namespace {

std::unexpected<std::string> not_regular(const std::filesystem::path& path) {
  return fail_text(fmt::format("{} is not a regular file", path.filename().string()));
}

std::unexpected<std::string> too_large(const std::filesystem::path& path, uint64_t max_bytes) {
  return fail_text(fmt::format("{} is larger than {} bytes", path.filename().string(), max_bytes));
}

}  // namespace

Result<UniqueFd> open_regular_file(const std::filesystem::path& path, uint64_t max_bytes, uint64_t* size) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    struct stat link {};
    if (error == ELOOP && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) return not_regular(path);
    return fail_text(os_error_text(error));
  }
  UniqueFd owned(fd);
  struct stat info {};
  if (::fstat(fd, &info) != 0) return fail_text(os_error_text(errno));
  if (!S_ISREG(info.st_mode)) return not_regular(path);
  if (static_cast<uint64_t>(info.st_size) > max_bytes) return too_large(path, max_bytes);
  // Reads of a regular file never block; the flag only kept the open from waiting.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (size) *size = static_cast<uint64_t>(info.st_size);
  return owned;
}

Result<std::vector<uint8_t>> read_regular_file(const std::filesystem::path& path, uint64_t max_bytes) {
  uint64_t size = 0;
  auto fd = open_regular_file(path, max_bytes, &size);
  if (!fd) return std::unexpected(fd.error());
  std::vector<uint8_t> bytes;
  bytes.reserve(static_cast<size_t>(size));
  uint8_t chunk[64 * 1024];
  for (;;) {
    size_t got = 0;
    if (int error = read_some(fd->get(), chunk, got)) return fail_text(os_error_text(error));
    if (got == 0) return bytes;
    // A file that grows while it is read is held to the same cap.
    if (got > max_bytes - bytes.size()) return too_large(path, max_bytes);
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
}

Status copy_regular_file(const std::filesystem::path& from, const std::filesystem::path& to, uint64_t max_bytes) {
  auto source = open_regular_file(from, max_bytes);
  if (!source) return std::unexpected(source.error());
  auto target = open_file(to, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (!target) return std::unexpected(target.error());
  uint64_t copied = 0;
  uint8_t chunk[256 * 1024];
  for (;;) {
    size_t got = 0;
    if (int error = read_some(source->get(), chunk, got)) return fail_text(os_error_text(error));
    if (got == 0) break;
    if (got > max_bytes - copied) return too_large(from, max_bytes);
    copied += got;
    if (int error = write_all(target->get(), std::span<const uint8_t>(chunk, got)))
      return fail_text(os_error_text(error));
  }
  if (::fsync(target->get()) != 0) return fail_text(os_error_text(errno));
  if (int error = target->close()) return fail_text(os_error_text(error));
  return {};
}

}  // namespace mirel_platform
