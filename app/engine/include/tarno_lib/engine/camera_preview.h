#pragma once
// The running camera preview: a camera capture kept for the editor's set-up view.

#include <optional>
#include <string>

#include "mirel_camera/camera_capture.h"

namespace tarno_lib {

struct CameraPreview {
  // The device it was started for (none: the camera start's choice).
  std::optional<std::string> device;
  mirel_camera::CameraCapture capture;
};

}  // namespace tarno_lib
