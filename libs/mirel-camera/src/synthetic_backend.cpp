#include "mirel_camera/synthetic_backend.h"

#include <thread>

namespace mirel_camera {

using mirel_platform::fail_text;

class SyntheticStream : public CameraStream {
 public:
  SyntheticStream(SyntheticBackend& owner, const SyntheticCamera& camera) : m_owner(owner), m_camera(camera) {}

  std::vector<CameraMode> native_modes() override { return m_camera.modes; }

  Status apply_mode(const CameraMode& mode) override {
    if (m_camera.refuse_modes) return fail_text("mode refused");
    m_format = {mode.width, mode.height, int64_t{mode.width} * 4};
    std::lock_guard guard(m_owner.m_lock);
    m_owner.m_record.applied_mode = mode;
    return {};
  }

  Status apply_current_size() override {
    if (m_camera.refuse_current_size) return fail_text(*m_camera.refuse_current_size);
    m_format = m_camera.current;
    std::lock_guard guard(m_owner.m_lock);
    m_owner.m_record.used_current_size = true;
    return {};
  }

  Result<StreamFormat> current_format() override { return m_format; }

  Result<CameraSample> read_sample() override {
    Result<CameraSample> sample = next_sample();
    std::lock_guard guard(m_owner.m_lock);
    ++m_owner.m_record.reads;
    return sample;
  }

  void shutdown() override {
    std::lock_guard guard(m_owner.m_lock);
    m_owner.m_record.shut_down = true;
  }

 private:
  Result<CameraSample> next_sample() {
    SyntheticStep step;
    if (m_next < m_camera.script.size()) {
      step = m_camera.script[m_next++];
    } else {
      std::this_thread::sleep_for(m_camera.pace);
      step.time_hns = m_last_time + m_camera.frame_interval_hns;
    }
    switch (step.kind) {
      case SyntheticStep::Kind::Tick:
        return CameraSample{ReadOutcome::Tick};
      case SyntheticStep::Kind::Stall:
        std::this_thread::sleep_for(step.duration);
        return CameraSample{ReadOutcome::Tick};
      case SyntheticStep::Kind::ReadError:
        return fail_text(step.error);
      case SyntheticStep::Kind::EndOfStream:
        return CameraSample{ReadOutcome::EndOfStream};
      case SyntheticStep::Kind::Frame:
        break;
    }
    m_last_time = step.time_hns;
    fill_frame();
    {
      std::lock_guard guard(m_owner.m_lock);
      ++m_owner.m_record.frames_delivered;
    }
    int64_t stride = int64_t{m_format.width} * 4;
    return CameraSample{ReadOutcome::Sample, step.time_hns, m_pixels,
                        RowLayout{false, m_camera.bottom_up ? -stride : stride}};
  }

  // A picture that changes with every frame: a horizontal ramp shifted by the frame number.
  void fill_frame() {
    m_pixels.resize(size_t{m_format.width} * m_format.height * 4);
    uint8_t* p = m_pixels.data();
    for (uint32_t y = 0; y < m_format.height; ++y) {
      for (uint32_t x = 0; x < m_format.width; ++x) {
        *p++ = static_cast<uint8_t>(x + m_frame);
        *p++ = static_cast<uint8_t>(y);
        *p++ = static_cast<uint8_t>(128);
        *p++ = 0;
      }
    }
    ++m_frame;
  }

  SyntheticBackend& m_owner;
  SyntheticCamera m_camera;
  StreamFormat m_format;
  size_t m_next = 0;
  int64_t m_last_time = 0;
  uint32_t m_frame = 0;
  std::vector<uint8_t> m_pixels;
};

Result<std::vector<CameraDevice>> SyntheticBackend::list_devices() {
  std::vector<CameraDevice> devices;
  for (const SyntheticCamera& camera : m_cameras) devices.push_back(camera.device);
  return devices;
}

Result<std::unique_ptr<CameraStream>> SyntheticBackend::open(const CameraDevice& device) {
  for (const SyntheticCamera& camera : m_cameras) {
    if (camera.device.id != device.id) continue;
    if (camera.open_error) return fail_text(*camera.open_error);
    {
      std::lock_guard guard(m_lock);
      m_record.opened_id = device.id;
    }
    return std::make_unique<SyntheticStream>(*this, camera);
  }
  return fail_text("no such device");
}

SyntheticRecord SyntheticBackend::record() const {
  std::lock_guard guard(m_lock);
  return m_record;
}

}  // namespace mirel_camera
