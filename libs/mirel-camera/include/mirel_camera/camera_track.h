#pragma once
// Reads camera.mcam: the records are indexed when the file is opened (heads only), pictures are
// read one at a time. A file cut short ends its index at the last complete record.

#include <cstdint>
#include <string>
#include <vector>

#include "mirel_platform/file_io.h"
#include "mirel_platform/result.h"

namespace mirel_camera {

using mirel_platform::Result;

struct CameraTrackEntry {
  double time = 0;
  uint64_t offset = 0;  // of the picture bytes
  uint32_t length = 0;
};

class CameraTrack {
 public:
  // "camera file: " + system error, "not a camera track", "camera track version N is not supported".
  static Result<CameraTrack> open(const std::string& path);

  size_t frame_count() const { return m_index.size(); }
  const std::vector<CameraTrackEntry>& index() const { return m_index; }
  // "no such camera frame", "camera read: " + system error. Safe from several threads at once:
  // each read is one positioned read, so no shared file position is involved.
  Result<std::vector<uint8_t>> read_frame(size_t frame) const;

 private:
  CameraTrack(mirel_platform::UniqueFd fd, std::vector<CameraTrackEntry> index)
      : m_fd(std::move(fd)), m_index(std::move(index)) {}

  mirel_platform::UniqueFd m_fd;
  std::vector<CameraTrackEntry> m_index;
};

}  // namespace mirel_camera
