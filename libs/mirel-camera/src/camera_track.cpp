#include "mirel_camera/camera_track.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <utility>

#include "le_bytes.h"
#include "mirel_camera/camera_track_writer.h"

namespace mirel_camera {

using mirel_platform::fail;
using mirel_platform::fail_text;
using mirel_platform::os_error_text;

namespace {

// Reads exactly size bytes at offset; answers 0, the errno of a failure, or -1 for a short read.
int read_exact_at(int fd, uint64_t offset, uint8_t* out, size_t size) {
  while (size > 0) {
    ssize_t got = pread(fd, out, size, static_cast<off_t>(offset));
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (got == 0) return -1;
    out += got;
    offset += static_cast<uint64_t>(got);
    size -= static_cast<size_t>(got);
  }
  return 0;
}

}  // namespace

Result<CameraTrack> CameraTrack::open(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail("camera file: {}", os_error_text(errno));
  CameraTrack track(fd, {});
  struct stat info {};
  if (fstat(fd, &info) != 0) return fail("camera file: {}", os_error_text(errno));
  const auto length = static_cast<uint64_t>(info.st_size);

  uint8_t header[kTrackHeaderSize];
  if (read_exact_at(fd, 0, header, sizeof header) != 0 || std::memcmp(header, kTrackMagic, 4) != 0) {
    return fail_text("not a camera track");
  }
  if (uint32_t version = get_u32(header + 4); version != kTrackVersion) {
    return fail("camera track version {} is not supported", version);
  }

  uint64_t p = kTrackHeaderSize;
  while (p + kRecordHeadSize <= length) {
    uint8_t head[kRecordHeadSize];
    if (read_exact_at(fd, p, head, sizeof head) != 0) break;
    uint32_t size = get_u32(head);
    double time = get_f64(head + 4);
    if (!std::isfinite(time) || size == 0 || size > kMaxPictureBytes) break;
    if (p + kRecordHeadSize + size > length) break;
    track.m_index.push_back({time, p + kRecordHeadSize, size});
    p += kRecordHeadSize + size;
  }
  return track;
}

CameraTrack::CameraTrack(CameraTrack&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_index(std::move(other.m_index)) {}

CameraTrack& CameraTrack::operator=(CameraTrack&& other) noexcept {
  if (this != &other) {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = std::exchange(other.m_fd, -1);
    m_index = std::move(other.m_index);
  }
  return *this;
}

CameraTrack::~CameraTrack() {
  if (m_fd >= 0) ::close(m_fd);
}

Result<std::vector<uint8_t>> CameraTrack::read_frame(size_t frame) const {
  if (frame >= m_index.size()) return fail_text("no such camera frame");
  const CameraTrackEntry& entry = m_index[frame];
  std::vector<uint8_t> bytes(entry.length);
  int error = read_exact_at(m_fd, entry.offset, bytes.data(), bytes.size());
  if (error < 0) return fail_text("camera read: the file ends inside the picture");
  if (error > 0) return fail("camera read: {}", os_error_text(error));
  return bytes;
}

}  // namespace mirel_camera
