#pragma once
// The camera backend on V4L2: capture devices under a device folder (/dev), mmap streaming, YUYV,
// MJPEG and 24/32-bit RGB formats converted to BGRA. A device's id is its /dev/v4l/by-id link
// when it has one, else its /dev/videoN path; only a path from the list is ever opened.

#include <string>

#include "mirel_camera/camera_backend.h"
#include "mirel_camera/v4l2_io.h"

namespace mirel_camera {

class V4l2Backend : public CameraBackend {
 public:
  explicit V4l2Backend(std::string device_folder = "/dev", std::shared_ptr<V4l2Io> io = system_v4l2_io())
      : m_folder(std::move(device_folder)), m_io(std::move(io)) {}

  Result<std::vector<CameraDevice>> list_devices() override;
  Result<std::unique_ptr<CameraStream>> open(const CameraDevice& device) override;

 private:
  std::string m_folder;
  std::shared_ptr<V4l2Io> m_io;
};

// The camera devices of the system, for the device commands.
Result<std::vector<CameraDevice>> list_camera_devices();

}  // namespace mirel_camera
