#include "mirel_platform/file_io.h"
#include "mirel_platform/try.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
  auto fd = TRY(open_file(path, O_RDONLY));
  std::vector<uint8_t> bytes;
  if (int error = read_to_end(fd.get(), bytes)) return fail_text(os_error_text(error));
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
  auto fd = TRY(open_regular_file(path, max_bytes, &size));
  std::vector<uint8_t> bytes;
  bytes.reserve(static_cast<size_t>(size));
  uint8_t chunk[64 * 1024];
  for (;;) {
    size_t got = 0;
    if (int error = read_some(fd.get(), chunk, got)) return fail_text(os_error_text(error));
    if (got == 0) return bytes;
    // A file that grows while it is read is held to the same cap.
    if (got > max_bytes - bytes.size()) return too_large(path, max_bytes);
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
}

std::vector<ByteRange> data_ranges(int fd, uint64_t begin, uint64_t end) {
  std::vector<ByteRange> ranges;
  uint64_t at = begin;
  while (at < end) {
    const off_t data = ::lseek(fd, static_cast<off_t>(at), SEEK_DATA);
    if (data < 0) {
      // ENXIO: nothing but a hole from here to the end of the file. Anything else: the file
      // system cannot tell, so all of what is left counts as data.
      if (errno != ENXIO) ranges.push_back({at, end});
      break;
    }
    if (static_cast<uint64_t>(data) >= end) break;
    const off_t hole = ::lseek(fd, data, SEEK_HOLE);
    const uint64_t stop = hole < 0 ? end : std::min<uint64_t>(static_cast<uint64_t>(hole), end);
    if (stop <= static_cast<uint64_t>(data)) break;
    ranges.push_back({static_cast<uint64_t>(data), stop});
    at = stop;
  }
  return ranges;
}

std::vector<ByteRange> joined_ranges(std::vector<ByteRange> ranges) {
  std::erase_if(ranges, [](const ByteRange& r) { return r.end <= r.begin; });
  if (!std::is_sorted(ranges.begin(), ranges.end(), [](auto& a, auto& b) { return a.begin < b.begin; }))
    std::sort(ranges.begin(), ranges.end(), [](auto& a, auto& b) { return a.begin < b.begin; });
  std::vector<ByteRange> joined;
  for (const ByteRange& range : ranges) {
    if (!joined.empty() && range.begin <= joined.back().end) {
      joined.back().end = std::max(joined.back().end, range.end);
    } else {
      joined.push_back(range);
    }
  }
  return joined;
}

namespace {

// The copy's end: replaced, never through a link, and never waiting on a FIFO put in its place.
Result<UniqueFd> open_copy(const std::filesystem::path& to) {
  return open_file(to, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK, 0600);
}

Status copy_data(int source, int target, const std::vector<ByteRange>& wanted, uint64_t size,
                 const CopyProgress& progress) {
  std::vector<ByteRange> pieces;
  uint64_t total = 0;
  for (const ByteRange& range : wanted) {
    for (const ByteRange& data : data_ranges(source, range.begin, std::min(range.end, size))) {
      pieces.push_back(data);
      total += data.end - data.begin;
    }
  }
  std::vector<uint8_t> chunk(std::min<uint64_t>(std::max<uint64_t>(total, 1), 1u << 20));
  uint64_t done = 0;
  for (const ByteRange& piece : pieces) {
    for (uint64_t at = piece.begin; at < piece.end;) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(chunk.size(), piece.end - at));
      const std::span<uint8_t> bytes(chunk.data(), n);
      // The file got shorter meanwhile: what is gone reads as zeros in the copy.
      if (int error = read_exact_at(source, at, bytes); error == kEndOfFile) {
        break;
      } else if (error) {
        return fail_text(os_error_text(error));
      }
      iovec out{bytes.data(), n};
      if (int error = write_all_at(target, at, std::span(&out, 1))) return fail_text(os_error_text(error));
      at += n;
      done += n;
      if (progress) progress(done, total);
    }
  }
  if (::ftruncate(target, static_cast<off_t>(size)) != 0) return fail_text(os_error_text(errno));
  if (::fsync(target) != 0) return fail_text(os_error_text(errno));
  return {};
}

}  // namespace

Result<std::vector<uint8_t>> read_held_bytes(const std::filesystem::path& path, uint64_t max_bytes) {
  uint64_t size = 0;
  auto fd = TRY(open_regular_file(path, max_bytes, &size));
  std::vector<uint8_t> bytes(static_cast<size_t>(data_end(fd.get(), size)));
  if (int error = read_exact_at(fd.get(), 0, bytes); error == kEndOfFile) {
    // Shortened meanwhile: what it still holds.
    bytes.clear();
    if (int again = read_to_end(fd.get(), bytes)) return fail_text(os_error_text(again));
    if (bytes.size() > max_bytes) return too_large(path, max_bytes);
  } else if (error) {
    return fail_text(os_error_text(error));
  }
  return bytes;
}

uint64_t data_end(int fd, uint64_t size) {
  // The last stretch of data, found from the end: a hole of any length costs one look.
  uint64_t end = 0;
  for (uint64_t window = 1u << 20;; window *= 2) {
    const uint64_t from = size > window ? size - window : 0;
    const std::vector<ByteRange> held = data_ranges(fd, from, size);
    if (!held.empty()) {
      end = held.back().end;
      break;
    }
    if (from == 0) break;
  }
  return end;
}

Status copy_regular_file(const std::filesystem::path& from, const std::filesystem::path& to, uint64_t max_bytes) {
  uint64_t size = 0;
  auto source = TRY(open_regular_file(from, max_bytes, &size));
  auto target = TRY(open_copy(to));
  if (auto copied = copy_data(source.get(), target.get(), {{0, size}}, size, {}); !copied) return copied;
  if (int error = target.close()) return fail_text(os_error_text(error));
  return {};
}

Status copy_file_ranges(const std::filesystem::path& from, const std::filesystem::path& to,
                        const std::vector<ByteRange>& ranges, uint64_t size, const CopyProgress& progress) {
  uint64_t held = 0;
  auto source = TRY(open_regular_file(from, kNoSizeCap, &held));
  auto target = TRY(open_copy(to));
  if (auto copied = copy_data(source.get(), target.get(), ranges, std::min(size, held), progress); !copied)
    return copied;
  if (int error = target.close()) return fail_text(os_error_text(error));
  return {};
}

}  // namespace mirel_platform
