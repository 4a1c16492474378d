#pragma once
// A camera backend with scripted devices, for tests: chosen modes, refusals, frames with chosen
// times, stalls, read errors and the end of the stream. Never offered to users.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "mirel_camera/camera_backend.h"

namespace mirel_camera {

struct SyntheticStep {
  enum class Kind { Frame, Tick, Stall, ReadError, EndOfStream };
  Kind kind = Kind::Frame;
  int64_t time_hns = 0;                  // Frame
  std::chrono::milliseconds duration{};  // Stall
  std::string error;                     // ReadError
};

struct SyntheticCamera {
  CameraDevice device;
  std::vector<CameraMode> modes;
  std::optional<std::string> open_error;
  bool refuse_modes = false;
  std::optional<std::string> refuse_current_size;
  // The size the device delivers when no mode was applied.
  StreamFormat current{640, 480, 0};
  bool bottom_up = false;
  std::vector<SyntheticStep> script;
  // After the script: frames this far apart in device time, delivered this often.
  int64_t frame_interval_hns = 50'000;
  std::chrono::milliseconds pace{5};
};

// What the tests can observe of the backend's use.
struct SyntheticRecord {
  std::optional<std::string> opened_id;
  std::optional<CameraMode> applied_mode;
  bool used_current_size = false;
  bool shut_down = false;
  uint64_t frames_delivered = 0;
  uint64_t reads = 0;  // read_sample calls answered
};

class SyntheticBackend : public CameraBackend {
 public:
  explicit SyntheticBackend(std::vector<SyntheticCamera> cameras) : m_cameras(std::move(cameras)) {}

  Result<std::vector<CameraDevice>> list_devices() override;
  Result<std::unique_ptr<CameraStream>> open(const CameraDevice& device) override;

  SyntheticRecord record() const;

 private:
  friend class SyntheticStream;
  std::vector<SyntheticCamera> m_cameras;
  mutable std::mutex m_lock;
  SyntheticRecord m_record;
};

}  // namespace mirel_camera
