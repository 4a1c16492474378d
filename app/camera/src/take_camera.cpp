#include "tarno_lib/camera/take_camera.h"

#include "mirel_platform/log.h"
#include "tarno_lib/camera/camera.h"

namespace tarno_lib::camera {

std::shared_ptr<const mirel_camera::CameraImage> TakeCamera::picture(size_t frame) {
  std::lock_guard guard(m_cache_lock);
  if (m_cached && m_cached_frame == frame) return m_cached;
  auto bytes = m_track.read_frame(frame);
  auto image = bytes ? mirel_camera::decode_jpeg(*bytes) : std::unexpected(bytes.error());
  if (!image) {
    MLOG_WARN(kLogTarget, "camera frame {} skipped: {}", frame, image.error());
    return nullptr;
  }
  m_cached = std::make_shared<const mirel_camera::CameraImage>(std::move(*image));
  m_cached_frame = frame;
  return m_cached;
}

std::shared_ptr<TakeCamera> open_camera_track(const std::filesystem::path& take_folder) {
  auto track = mirel_camera::CameraTrack::open(take_folder / kTrackFileName);
  if (!track || track->frame_count() == 0) return nullptr;
  return std::make_shared<TakeCamera>(std::move(*track));
}

}  // namespace tarno_lib::camera
