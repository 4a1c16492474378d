#include "mirel_platform/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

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

}  // namespace mirel_platform
