#include "mirel_camera/camera_track.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <utility>

#include "mirel_camera/camera_track_writer.h"
#include "mirel_platform/little_endian.h"

namespace mirel_camera {

using mirel_platform::fail;
using mirel_platform::fail_text;
using mirel_platform::os_error_text;

Result<CameraTrack> CameraTrack::open(const std::string& path) {
  uint64_t length = 0;
  auto opened = mirel_platform::open_regular_file(path, mirel_platform::kNoSizeCap, &length);
  if (!opened) return fail("camera file: {}", opened.error());
  const int fd = opened->get();
  CameraTrack track(std::move(*opened), {});

  uint8_t header[kTrackHeaderSize];
  if (mirel_platform::read_exact_at(fd, 0, header) != 0 || std::memcmp(header, kTrackMagic, 4) != 0) {
    return fail_text("not a camera track");
  }
  if (uint32_t version = mirel_platform::le::get<uint32_t>(header + 4); version != kTrackVersion) {
    return fail("camera track version {} is not supported", version);
  }

  uint64_t p = kTrackHeaderSize;
  while (p + kRecordHeadSize <= length) {
    uint8_t head[kRecordHeadSize];
    if (mirel_platform::read_exact_at(fd, p, head) != 0) break;
    uint32_t size = mirel_platform::le::get<uint32_t>(head);
    double time = mirel_platform::le::get<double>(head + 4);
    if (!std::isfinite(time) || size == 0 || size > kMaxPictureBytes) break;
    if (p + kRecordHeadSize + size > length) break;
    track.m_index.push_back({time, p + kRecordHeadSize, size});
    p += kRecordHeadSize + size;
  }
  return track;
}

Result<std::vector<uint8_t>> CameraTrack::read_frame(size_t frame) const {
  if (frame >= m_index.size()) return fail_text("no such camera frame");
  const CameraTrackEntry& entry = m_index[frame];
  std::vector<uint8_t> bytes(entry.length);
  int error = mirel_platform::read_exact_at(m_fd.get(), entry.offset, bytes);
  if (error == mirel_platform::kEndOfFile) return fail_text("camera read: the file ends inside the picture");
  if (error > 0) return fail("camera read: {}", os_error_text(error));
  return bytes;
}

}  // namespace mirel_camera
