#pragma once
// The camera track of the take open for editing, shared by every renderer, with a one-entry cache
// of the last decoded picture.

#include <filesystem>
#include <memory>
#include <mutex>

#include "mirel_camera/camera_track.h"
#include "mirel_camera/jpeg.h"

namespace tarno_lib::camera {

inline constexpr const char* kTrackFileName = "camera.mcam";

class TakeCamera {
 public:
  explicit TakeCamera(mirel_camera::CameraTrack track) : m_track(std::move(track)) {}

  const mirel_camera::CameraTrack& track() const { return m_track; }

  // The decoded picture of frame i, from the cache when it holds that frame; nothing when the frame
  // cannot be read or decoded (a warning is logged and the cache keeps what it held).
  std::shared_ptr<const mirel_camera::CameraImage> picture(size_t frame);

 private:
  mirel_camera::CameraTrack m_track;
  std::mutex m_cache_lock;
  size_t m_cached_frame = 0;
  std::shared_ptr<const mirel_camera::CameraImage> m_cached;
};

// The take's camera track, or nothing when camera.mcam is absent, unreadable or holds no frame.
std::shared_ptr<TakeCamera> open_camera_track(const std::filesystem::path& take_folder);

}  // namespace tarno_lib::camera
