#pragma once
// An owned file descriptor and the whole-buffer reads and writes over it: each goes on after EINTR
// and after a short transfer. They answer 0 or the errno of the failure (kEndOfFile when a read met
// the end of the file first), so callers word their own errors.

#include <sys/types.h>
#include <sys/uio.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "mirel_platform/result.h"

namespace mirel_platform {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : m_fd(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : m_fd(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ~UniqueFd() { reset(); }

  int get() const { return m_fd; }
  explicit operator bool() const { return m_fd >= 0; }
  int release() {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
  }
  // Closes the descriptor held (its close error is not reported) and holds fd instead.
  void reset(int fd = -1);
  // Closes the descriptor and answers 0 or the errno of close.
  int close();

 private:
  int m_fd = -1;
};

// open(2) with O_CLOEXEC; mode applies when the file is created. Errors: the system's text.
Result<UniqueFd> open_file(const std::filesystem::path& path, int flags, mode_t mode = 0600);

// Both ends of a pipe, close-on-exec: read end first.
Result<std::pair<UniqueFd, UniqueFd>> make_pipe(int extra_flags = 0);

inline constexpr int kEndOfFile = -1;

// Writes every byte at the current position. written, when given, counts the bytes that reached the
// file, also when it fails part way.
int write_all(int fd, std::span<const uint8_t> data, size_t* written = nullptr);
int write_all(int fd, std::string_view data, size_t* written = nullptr);
// Writes every byte of the pieces at offset, in one system call where it can (the pieces are used up).
int write_all_at(int fd, uint64_t offset, std::span<iovec> pieces);
// One read of at most out.size() bytes at the current position; got is 0 at the end of the file.
int read_some(int fd, std::span<uint8_t> out, size_t& got);
// Fills out from offset; kEndOfFile when the file ends first.
int read_exact_at(int fd, uint64_t offset, std::span<uint8_t> out);
// Reads from the current position to the end of the file.
int read_to_end(int fd, std::vector<uint8_t>& out);
// The whole file. Errors: the system's text.
Result<std::vector<uint8_t>> read_file(const std::filesystem::path& path);

// A file of a take, a bundle or any folder someone handed over is opened only as what it claims to
// be: a link in its place is not followed, the open never waits (a FIFO, a device), and only a
// regular file of at most max_bytes is taken. size, when given, receives its size. Errors: the
// system's text, "<name> is not a regular file", "<name> is larger than <max_bytes> bytes".
inline constexpr uint64_t kNoSizeCap = UINT64_MAX;
Result<UniqueFd> open_regular_file(const std::filesystem::path& path, uint64_t max_bytes, uint64_t* size = nullptr);
// The whole of such a file (open_regular_file), read up to its cap.
Result<std::vector<uint8_t>> read_regular_file(const std::filesystem::path& path, uint64_t max_bytes);
// The same up to the end of the data the file holds: a hole at its end (a length given to the file
// that was never written) is left out, so a file that claims more than it holds is read as it is.
Result<std::vector<uint8_t>> read_held_bytes(const std::filesystem::path& path, uint64_t max_bytes);
// Copies such a file to `to`, replacing a regular file there but never writing through a link (a
// new file is 0600), and flushes the copy to the disk. Only the data the file holds is copied: a
// hole (a stretch never written, which reads as zeros) stays a hole in the copy.
Status copy_regular_file(const std::filesystem::path& from, const std::filesystem::path& to, uint64_t max_bytes);

// [begin, end) of a file, in bytes.
struct ByteRange {
  uint64_t begin = 0;
  uint64_t end = 0;
  bool operator==(const ByteRange&) const = default;
};

// The parts of [begin, end) that hold data, in order; the holes of a sparse file are left out.
// Where the file system cannot tell, the whole range.
std::vector<ByteRange> data_ranges(int fd, uint64_t begin, uint64_t end);

// Where the data of a file of `size` bytes ends: after its last byte that is not in a hole.
uint64_t data_end(int fd, uint64_t size);

// Sorted ranges, those that touch or overlap joined.
std::vector<ByteRange> joined_ranges(std::vector<ByteRange> ranges);

// Called after each piece with the bytes copied so far and the bytes to copy.
using CopyProgress = std::function<void(uint64_t done, uint64_t total)>;

// Copies the parts of `ranges` (joined, in `from`'s bytes) that hold data from the regular file
// `from` into `to` at the same offsets, makes the copy `size` bytes long (at most as long as
// `from`; what is not copied reads as zeros and takes no room) and flushes it; `to` is created 0600 or replaced, never
// through a link. Errors: those of open_regular_file, the system's text.
Status copy_file_ranges(const std::filesystem::path& from, const std::filesystem::path& to,
                        const std::vector<ByteRange>& ranges, uint64_t size, const CopyProgress& progress = {});

}  // namespace mirel_platform
