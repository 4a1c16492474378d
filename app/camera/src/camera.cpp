#include "tarno_lib/camera/camera.h"

#include <algorithm>
#include <system_error>

#include "mirel_platform/file_io.h"

namespace tarno_lib::camera {

using mirel_platform::fail;
using mirel_platform::os_error_text;

mirel_platform::Status copy_track(const std::filesystem::path& source, const std::filesystem::path& destination) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::file_status status = fs::symlink_status(source / kTrackFileName, error);
  if (error || !fs::exists(status) || fs::is_directory(status)) return {};
  fs::create_directories(destination, error);
  if (error) return fail("camera: {}", os_error_text(error.value()));
  if (auto copied = mirel_platform::copy_regular_file(source / kTrackFileName, destination / kTrackFileName,
                                                      mirel_platform::kNoSizeCap);
      !copied)
    return fail("camera: {}", copied.error());
  return {};
}

size_t open_track(const std::filesystem::path& take_folder) {
  auto track = mirel_camera::CameraTrack::open(take_folder / kTrackFileName);
  return track ? track->frame_count() : 0;
}

std::shared_ptr<const mirel_camera::CameraImage> frame_at(double t, CameraBubble bubble,
                                                          const std::shared_ptr<TakeCamera>& take_camera) {
  if (bubble == CameraBubble::Hidden || !take_camera) return nullptr;
  const auto& index = take_camera->track().index();
  if (index.empty()) return nullptr;
  // The number of entries at or before t; a NaN t compares false and counts none.
  auto after = std::partition_point(index.begin(), index.end(),
                                    [t](const mirel_camera::CameraTrackEntry& entry) { return entry.time <= t; });
  size_t count = static_cast<size_t>(after - index.begin());
  return take_camera->picture(count == 0 ? 0 : count - 1);
}

}  // namespace tarno_lib::camera
