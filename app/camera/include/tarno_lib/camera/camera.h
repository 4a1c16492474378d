#pragma once
// What the program does with a take's camera track: copy it, count its frames, and pick the picture
// to draw for a time.

#include <filesystem>
#include <memory>

#include "mirel_camera/jpeg.h"
#include "mirel_platform/result.h"
#include "tarno_lib/camera/take_camera.h"

namespace tarno_lib::camera {

inline constexpr const char* kLogTarget = "tarno_lib::camera";

// Copies camera.mcam from one folder to another (creating it); no source file is success without
// any change. The track must be a regular file: a link or a special file is refused. Errors read
// "camera: " + the cause.
mirel_platform::Status copy_track(const std::filesystem::path& source, const std::filesystem::path& destination);

// The number of frames of the folder's camera.mcam; 0 when it is absent or no camera track.
size_t open_track(const std::filesystem::path& take_folder);

// Whether the scene shows a camera bubble.
enum class CameraBubble { Hidden, Shown };

// The latest picture taken at or before t (the first one before its time or for a NaN t); nothing
// without a bubble, a track, or when the frame cannot be decoded.
std::shared_ptr<const mirel_camera::CameraImage> frame_at(double t, CameraBubble bubble,
                                                          const std::shared_ptr<TakeCamera>& take_camera);

}  // namespace tarno_lib::camera
