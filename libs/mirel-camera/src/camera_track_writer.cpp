#include "mirel_camera/camera_track_writer.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <utility>

#include "le_bytes.h"

namespace mirel_camera {

using mirel_platform::fail;
using mirel_platform::os_error_text;

namespace {

// Writes every byte of the pieces at offset; answers 0 or the errno of the failure.
int write_all_at(int fd, uint64_t offset, iovec* pieces, int count) {
  while (count > 0) {
    ssize_t written = pwritev(fd, pieces, count, static_cast<off_t>(offset));
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (written == 0) return EIO;
    offset += static_cast<uint64_t>(written);
    auto left = static_cast<size_t>(written);
    while (count > 0 && left >= pieces->iov_len) {
      left -= pieces->iov_len;
      ++pieces;
      --count;
    }
    if (count > 0) {
      pieces->iov_base = static_cast<uint8_t*>(pieces->iov_base) + left;
      pieces->iov_len -= left;
    }
  }
  return 0;
}

}  // namespace

Result<CameraTrackWriter> CameraTrackWriter::create(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail("camera file: {}", os_error_text(errno));
  CameraTrackWriter writer(fd);
  uint8_t header[kTrackHeaderSize];
  std::memcpy(header, kTrackMagic, 4);
  put_u32(header + 4, kTrackVersion);
  iovec piece{header, sizeof header};
  if (int error = write_all_at(fd, 0, &piece, 1)) return fail("camera file: {}", os_error_text(error));
  return writer;
}

CameraTrackWriter::CameraTrackWriter(CameraTrackWriter&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)),
      m_records(other.m_records),
      m_last_time(other.m_last_time),
      m_end(other.m_end) {}

CameraTrackWriter& CameraTrackWriter::operator=(CameraTrackWriter&& other) noexcept {
  if (this != &other) {
    close_file();
    m_fd = std::exchange(other.m_fd, -1);
    m_records = other.m_records;
    m_last_time = other.m_last_time;
    m_end = other.m_end;
  }
  return *this;
}

CameraTrackWriter::~CameraTrackWriter() { close_file(); }

void CameraTrackWriter::close_file() {
  if (m_fd < 0) return;
  (void)fdatasync(m_fd);
  ::close(m_fd);
  m_fd = -1;
}

Result<bool> CameraTrackWriter::write_frame(double time, std::span<const uint8_t> picture) {
  if (picture.size() > UINT32_MAX || !std::isfinite(time) || picture.empty() || picture.size() > kMaxPictureBytes ||
      time < m_last_time) {
    return false;
  }
  uint8_t head[kRecordHeadSize];
  put_u32(head, static_cast<uint32_t>(picture.size()));
  put_f64(head + 4, time);
  iovec pieces[2] = {{head, sizeof head}, {const_cast<uint8_t*>(picture.data()), picture.size()}};
  if (int error = write_all_at(m_fd, m_end, pieces, 2)) {
    // A part of the record may have reached the file: cut it off so that later records follow the
    // last complete one.
    (void)ftruncate(m_fd, static_cast<off_t>(m_end));
    return fail("camera write: {}", os_error_text(error));
  }
  m_end += kRecordHeadSize + picture.size();
  ++m_records;
  m_last_time = time;
  return true;
}

Status CameraTrackWriter::write_out() {
  if (fdatasync(m_fd) != 0) return fail("{}", os_error_text(errno));
  return {};
}

Result<uint64_t> CameraTrackWriter::finish() && {
  int error = fdatasync(m_fd) != 0 ? errno : 0;
  ::close(m_fd);
  m_fd = -1;
  if (error != 0 && error != EINVAL) return fail("camera flush: {}", os_error_text(error));
  return m_records;
}

}  // namespace mirel_camera
