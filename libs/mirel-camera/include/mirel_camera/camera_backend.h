#pragma once
// The device layer under the camera thread: a backend lists devices and opens one as a stream; the
// stream offers native modes, takes a mode, and delivers frames convertible to BGRA with a time in
// 100-nanosecond units. V4L2 is the real backend; a synthetic one serves the tests.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "mirel_camera/camera_device.h"
#include "mirel_camera/camera_mode.h"
#include "mirel_camera/frame_steps.h"
#include "mirel_platform/result.h"

namespace mirel_camera {

using mirel_platform::Result;
using mirel_platform::Status;

// The format the stream delivers after a mode was applied.
struct StreamFormat {
  uint32_t width = 0;
  uint32_t height = 0;
  // Signed stride in bytes of the delivered BGRA rows; 0 when unknown (then width * 4).
  int64_t stride = 0;
};

enum class ReadOutcome {
  Sample,       // a frame is in `data`
  Tick,         // no frame this time; read again
  EndOfStream,  // the device stopped or reported a stream error
};

struct CameraSample {
  ReadOutcome outcome = ReadOutcome::Tick;
  int64_t time_hns = 0;
  // BGRA-compatible bytes (the fourth byte of a pixel is ignored); valid until the next read.
  std::span<const uint8_t> data;
  RowLayout layout;
};

class CameraStream {
 public:
  virtual ~CameraStream() = default;
  virtual std::vector<CameraMode> native_modes() = 0;
  // Asks for BGRA at the mode; an error means refusal.
  virtual Status apply_mode(const CameraMode& mode) = 0;
  // Asks for BGRA at the device's current size and rate; the error is the reason of a refusal.
  virtual Status apply_current_size() = 0;
  // "camera: " is added by the caller to an error.
  virtual Result<StreamFormat> current_format() = 0;
  // Blocks until a frame, a tick or the end; the error is the device's reason ("camera read: " is
  // added by the caller).
  virtual Result<CameraSample> read_sample() = 0;
  // Releases the device; called once when the thread ends.
  virtual void shutdown() = 0;
};

class CameraBackend {
 public:
  virtual ~CameraBackend() = default;
  // The devices in the platform's order; no device is an empty list, not an error.
  virtual Result<std::vector<CameraDevice>> list_devices() = 0;
  // Opens a device taken from list_devices(); the error is the reason inside
  // "<name> is unavailable (<reason>)".
  virtual Result<std::unique_ptr<CameraStream>> open(const CameraDevice& device) = 0;
};

}  // namespace mirel_camera
