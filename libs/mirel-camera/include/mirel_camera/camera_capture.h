#pragma once
// A running camera: one detached thread ("mirel-camera") reads frames from a device, packs them into
// BGRA, shrinks them to at most 960 wide and encodes them as JPEG; while a track is attached each
// picture is appended to it, and in every case it becomes the latest picture. The handle owns the
// thread's stop; the rest is steered through the shared state (attached writer, latest picture).

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mirel_camera/camera_backend.h"
#include "mirel_camera/camera_mode.h"
#include "mirel_platform/result.h"
#include "mirel_platform/thread.h"

namespace mirel_camera {

using mirel_platform::Result;
using mirel_platform::Status;

struct CameraShared;
class CameraEndReceiver;

inline constexpr std::chrono::milliseconds kCameraStartTimeout{10'000};
inline constexpr std::chrono::milliseconds kCameraStopTimeout{3'000};

using Picture = std::shared_ptr<const std::vector<uint8_t>>;

class CameraCapture {
 public:
  CameraCapture(CameraCapture&&) noexcept;
  CameraCapture& operator=(CameraCapture&&) noexcept;
  // Dropping a handle without stop_camera asks the thread to stop and does not wait.
  ~CameraCapture();

  PictureSize output_size() const { return m_size; }
  // Records appended since the track was attached.
  uint64_t frames_written() const;

 private:
  friend Result<CameraCapture> start_camera(std::shared_ptr<CameraBackend>, std::optional<std::string>);
  friend Status begin_camera_track(CameraCapture&, const std::string&, int64_t, int64_t);
  friend Result<uint64_t> stop_camera(CameraCapture&);
  friend Picture latest_picture(const CameraCapture&);
  CameraCapture(mirel_platform::StoppableThread thread, std::unique_ptr<CameraEndReceiver> end,
                std::shared_ptr<CameraShared> shared, PictureSize size);
  Result<uint64_t> stop();

  // Detached: a stop waits for the thread's last report, at most kCameraStopTimeout.
  mirel_platform::StoppableThread m_thread;
  std::unique_ptr<CameraEndReceiver> m_end;
  std::shared_ptr<CameraShared> m_shared;
  PictureSize m_size;
  std::optional<Result<uint64_t>> m_stopped;
};

// Starts the camera whose id equals device_id exactly, or the first one; waits at most 10 s for it.
Result<CameraCapture> start_camera(std::shared_ptr<CameraBackend> backend, std::optional<std::string> device_id);
// The same on the system's V4L2 devices.
Result<CameraCapture> start_camera(std::optional<std::string> device_id);

// Creates the track file at path and attaches it; a writer attached before is finished.
Status begin_camera_track(CameraCapture& camera, const std::string& path, int64_t start_tick, int64_t frequency);

// Stops the thread (waiting at most 3 s) and always closes the track; the number of records it holds.
// A second call answers the same without waiting; the latest picture stays readable.
Result<uint64_t> stop_camera(CameraCapture& camera);

// The newest JPEG picture, shared; nothing before the first one.
Picture latest_picture(const CameraCapture& camera);

}  // namespace mirel_camera
