#include "tarno_lib/engine/devices.h"

#include <bit>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "mirel_audio/audio_capture.h"
#include "mirel_audio/audio_endpoint.h"
#include "mirel_camera/v4l2_backend.h"
#include "mirel_platform/log.h"
#include "mirel_platform/perf_counter.h"
#include "mirel_platform/thread.h"
#include "mirel_platform/try.h"
#include "tarno_lib/engine/camera_preview.h"

namespace tarno_lib::engine {

// A level check over a capture with no output file; dropping it stops the capture.
class CaptureMeter final : public LevelMeter {
 public:
  explicit CaptureMeter(mirel_audio::AudioCapture capture) : m_capture(std::move(capture)) {}
  float read_level() override { return m_capture.read_level(); }

 private:
  mirel_audio::AudioCapture m_capture;
};

namespace {

float swap_peak(const std::shared_ptr<std::atomic<uint32_t>>& cell) {
  return cell ? std::bit_cast<float>(cell->exchange(0)) : 0.0f;
}

std::string level_text(float level) { return std::isfinite(level) ? fmt::format("{}", level) : "null"; }

}  // namespace

AudioLevels audio_levels(EngineCore& core) {
  {
    auto recording = core.recording.lock();
    if (const auto& session = *recording) {
      AudioLevels levels;
      bool mic_read = false, system_read = false;
      for (const auto& cell : session->audio_levels) {
        if (cell.source == mirel_project::AudioSource::mic && !mic_read) {
          levels.mic = swap_peak(cell.peak);
          mic_read = true;
        } else if (cell.source == mirel_project::AudioSource::system && !system_read) {
          levels.system = swap_peak(cell.peak);
          system_read = true;
        }
      }
      return levels;
    }
  }
  auto check = core.mic_check.lock();
  return AudioLevels{*check ? (*check)->read_level() : 0.0f, 0.0f};
}

std::string audio_levels_json(const AudioLevels& levels) {
  return fmt::format(R"({{"mic":{},"system":{}}})", level_text(levels.mic), level_text(levels.system));
}

mirel_platform::Status set_mic_check(EngineCore& core, bool on, std::optional<std::string> device) {
  std::lock_guard starting(core.mic_check_start);
  std::shared_ptr<LevelMeter> started;
  if (on && !core.recording_active.load()) {
    const auto endpoint = device ? mirel_audio::AudioEndpoint::by_id(std::move(*device))
                                 : mirel_audio::AudioEndpoint::default_microphone();
    auto meter =
        TRY(core.devices.start_level_meter(endpoint, mirel_platform::perf_counter::now_ticks(), core.qpc_freq));
    started = std::move(meter);
  }
  std::shared_ptr<LevelMeter> previous;
  {
    auto check = core.mic_check.lock();
    // A take that started meanwhile has stopped the check; the new one must not run through it.
    if (core.recording_active.load()) started.reset();
    previous = std::exchange(*check, std::move(started));
  }
  // The old check stops (and its thread is joined) outside the lock, so the meter keeps reading.
  previous.reset();
  return {};
}

namespace {

void start_take_sound(const std::shared_ptr<EngineCore>& core, bool only_when_wanted) {
  uint64_t turn = 0;
  {
    auto warm = core->warm_sound.lock();
    if (only_when_wanted && !warm->wanted) return;
    warm->wanted = true;
    turn = ++warm->turn;
  }
  auto thread = mirel_platform::spawn_thread("sound-warm", [core, turn] {
    const AudioSettings settings = core->audio.get();
    std::vector<mirel_audio::AudioEndpoint> endpoints;
    if (settings.mic) {
      endpoints.push_back(settings.mic_device ? mirel_audio::AudioEndpoint::by_id(*settings.mic_device)
                                              : mirel_audio::AudioEndpoint::default_microphone());
    }
    if (settings.system) endpoints.push_back(mirel_audio::AudioEndpoint::system_audio());
    std::vector<std::shared_ptr<LevelMeter>> sources;
    for (const auto& endpoint : endpoints) {
      if (core->recording_active.load() || !core->devices.start_level_meter) break;
      auto meter = core->devices.start_level_meter(endpoint, mirel_platform::perf_counter::now_ticks(), core->qpc_freq);
      if (meter) {
        sources.push_back(std::move(*meter));
      } else {
        MLOG_DEBUG("tarno_lib::audio", "sound source not opened ahead of the take: {}", meter.error());
      }
    }
    {
      auto warm = core->warm_sound.lock();
      // A later warm-up, its end or a take that started meanwhile wins; what was started here stops.
      if (warm->turn == turn && !core->recording_active.load()) std::swap(warm->sources, sources);
    }
  });
  if (thread) {
    thread->detach();
  } else {
    MLOG_DEBUG("tarno_lib::audio", "sound sources not opened ahead of the take: {}", thread.error());
  }
}

}  // namespace

void warm_take_sound(const std::shared_ptr<EngineCore>& core) { start_take_sound(core, false); }
void rewarm_take_sound(const std::shared_ptr<EngineCore>& core) { start_take_sound(core, true); }

void end_take_sound(EngineCore& core) {
  std::vector<std::shared_ptr<LevelMeter>> running;
  {
    auto warm = core.warm_sound.lock();
    ++warm->turn;
    warm->wanted = false;
    std::swap(warm->sources, running);
  }
  // Stopped (their threads joined) outside the lock.
  running.clear();
}

mirel_platform::Status set_camera_preview(EngineCore& core, bool on) {
  if (core.recording_active.load()) return {};
  const CameraSettings settings = core.camera.get();
  const bool wanted = on && settings.on;
  std::lock_guard camera(core.camera_lock);
  // A take may have started since the first look; it owns the camera then.
  if (core.recording_active.load()) return {};
  {
    auto preview = core.camera_preview.lock();
    if (wanted && *preview && same_camera_device((*preview)->device, settings.device)) return {};
    // Dropping the capture sets its stop flag; its thread ends by itself.
    preview->reset();
  }
  if (!wanted) return {};
  auto capture = TRY(mirel_camera::start_camera(core.devices.camera, settings.device));
  core.camera_preview.set(std::make_shared<CameraPreview>(CameraPreview{settings.device, std::move(capture)}));
  return {};
}

mirel_camera::Picture camera_preview_frame(EngineCore& core) {
  auto preview = core.camera_preview.lock();
  if (!*preview) return nullptr;
  return mirel_camera::latest_picture((*preview)->capture);
}

std::shared_ptr<CameraPreview> take_camera_preview(EngineCore& core) { return core.camera_preview.exchange(nullptr); }

}  // namespace tarno_lib::engine

namespace tarno_lib {

EngineDevices system_devices() {
  EngineDevices devices;
  devices.camera = std::make_shared<mirel_camera::V4l2Backend>();
  devices.start_level_meter = [](const mirel_audio::AudioEndpoint& endpoint, int64_t tick,
                                 int64_t frequency) -> mirel_platform::Result<std::shared_ptr<LevelMeter>> {
    auto capture = TRY(mirel_audio::start_audio_capture(endpoint, std::nullopt, tick, frequency));
    return std::make_shared<engine::CaptureMeter>(std::move(capture));
  };
  return devices;
}

}  // namespace tarno_lib
