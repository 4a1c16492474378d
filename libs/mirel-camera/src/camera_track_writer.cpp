#include "mirel_camera/camera_track_writer.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <utility>

#include "mirel_platform/little_endian.h"

namespace mirel_camera {

using mirel_platform::fail;
using mirel_platform::os_error_text;

Result<CameraTrackWriter> CameraTrackWriter::create(const std::string& path) {
  auto fd = mirel_platform::open_file(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (!fd) return fail("camera file: {}", fd.error());
  CameraTrackWriter writer(std::move(*fd));
  uint8_t header[kTrackHeaderSize];
  std::memcpy(header, kTrackMagic, 4);
  mirel_platform::le::put<uint32_t>(header + 4, kTrackVersion);
  iovec piece{header, sizeof header};
  if (int error = mirel_platform::write_all_at(writer.m_fd.get(), 0, std::span(&piece, 1)))
    return fail("camera file: {}", os_error_text(error));
  return writer;
}

CameraTrackWriter::CameraTrackWriter(CameraTrackWriter&& other) noexcept
    : m_fd(std::move(other.m_fd)), m_records(other.m_records), m_last_time(other.m_last_time), m_end(other.m_end) {}

CameraTrackWriter& CameraTrackWriter::operator=(CameraTrackWriter&& other) noexcept {
  if (this != &other) {
    close_file();
    m_fd = std::move(other.m_fd);
    m_records = other.m_records;
    m_last_time = other.m_last_time;
    m_end = other.m_end;
  }
  return *this;
}

CameraTrackWriter::~CameraTrackWriter() { close_file(); }

void CameraTrackWriter::close_file() {
  if (!m_fd) return;
  (void)fdatasync(m_fd.get());
  m_fd.reset();
}

Result<bool> CameraTrackWriter::write_frame(double time, std::span<const uint8_t> picture) {
  if (picture.size() > UINT32_MAX || !std::isfinite(time) || picture.empty() || picture.size() > kMaxPictureBytes ||
      time < m_last_time) {
    return false;
  }
  uint8_t head[kRecordHeadSize];
  mirel_platform::le::put<uint32_t>(head, static_cast<uint32_t>(picture.size()));
  mirel_platform::le::put<double>(head + 4, time);
  iovec pieces[2] = {{head, sizeof head}, {const_cast<uint8_t*>(picture.data()), picture.size()}};
  if (int error = mirel_platform::write_all_at(m_fd.get(), m_end, pieces)) {
    // A part of the record may have reached the file: cut it off so that later records follow the
    // last complete one.
    (void)ftruncate(m_fd.get(), static_cast<off_t>(m_end));
    return fail("camera write: {}", os_error_text(error));
  }
  m_end += kRecordHeadSize + picture.size();
  ++m_records;
  m_last_time = time;
  return true;
}

Status CameraTrackWriter::write_out() {
  if (fdatasync(m_fd.get()) != 0) return fail("{}", os_error_text(errno));
  return {};
}

Result<uint64_t> CameraTrackWriter::finish() && {
  int error = fdatasync(m_fd.get()) != 0 ? errno : 0;
  m_fd.reset();
  if (error != 0 && error != EINVAL) return fail("camera flush: {}", os_error_text(error));
  return m_records;
}

}  // namespace mirel_camera
