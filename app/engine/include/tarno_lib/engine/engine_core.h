#pragma once
// The running engine: one EngineCore, built once by engine_new on the Engine thread, reached by every
// engine command through the `Engine` slot and never replaced until the process ends.
//
// Subsystem modules (app/session, app/edits, app/export, app/captions, app/live_preview, app/ai)
// work over these fields directly, each taking a field's lock for as short a time as its step needs.
// The lock order is written once, in locks.h. The table below says, for each field, its lock and
// who may change it; any module may read a field under its lock.
//
//   field            lock / kind                 changed by
//   preview          read-only after start       engine_new
//   captions_cancel  shared atomic, swapped      cancel_captions (true); a captions run (false at start)
//   compositor       read-only pointer           engine_new; renders use it (#gpu-unavailable when null)
//   backdrop_key     backdrop (5)                the backdrop step before a render (export, seek)
//   qpc_freq         read-only                   engine_new
//   devices          read-only                   the camera backend and the microphone starter
//   recording        recording (1)               the recording session: start stores it, finish takes it
//   recording_active atomic                      the recording session, under `recording` (see below)
//   take             take (4), TakeState         edits; a recording start closes the take; finish,
//                                                recovery and bundle opening install one
//   region           setting (6)                 set_region (Engine::set_region), select_window clears it
//   monitor          setting (6)                 select_monitor, select_window
//   window           setting (6)                 select_window
//   zoom_amount      setting (6)                 set_zoom_amount
//   audio            setting (6)                 set_capture_audio
//   mic_check        setting (6)                 set_mic_check; a recording start stops it
//   mic_check_start  mic_check_start (3)         held by set_mic_check around its whole start
//   warm_sound       setting (6)                 the region selector's opening and cancel; a
//                                                recording start ends it once its sound runs
//   camera           setting (6)                 set_capture_camera
//   take_defaults    setting (6)                 set_take_defaults
//   camera_preview   camera_preview (3), only inside camera_lock
//                                                set_camera_preview; a recording start takes it over
//   camera_lock      camera (2), no data         held by set_camera_preview and a recording start's
//                                                camera step for their whole camera work
//   take_dir         setting (6)                 a recording start, recovery, bundle opening
//   fps, capture_cursor, smooth_cursor, dnd
//                    relaxed atomics             their setters; read once at a recording start
//   export_cancel    atomic, swapped             cancel_export and a window's close request (true);
//                                                the MP4 and GIF exports (false at start)
//   runtime          read-only                   the application's runtime: long work goes to its job pool
//   last_seek        relaxed atomic              seek: the time it drew last (NaN before the first)
//   still_seeks      atomic counter              seek: the seeks of a still picture begun so far
//
// `recording_active` is true from the moment a recording start takes the recording lock until its
// take is finished or abandoned. set_camera_preview and set_mic_check read it under their own lock
// (camera_lock, mic_check) before they start a device, so a preview or a microphone check never
// starts while a take is starting or running; the recording start sets it before it takes those
// locks to stop or take over what runs.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mirel_platform/result.h"
#include "mirel_project/media.h"
#include "mirel_render/compositor.h"
#include "tarno_lib/engine.h"
#include "tarno_lib/engine/locks.h"
#include "tarno_lib/engine/take.h"

namespace mirel_preview {
class PreviewServer;
}
namespace mirel_camera {
class CameraBackend;
}
namespace mirel_audio {
struct AudioEndpoint;
}

namespace tarno_lib {

class Runtime;
struct CameraPreview;

// What the engine's own operations read of the take being recorded (audio_levels). The recording
// session module's RecordingSession derives from it and fills it when it stores the session.
struct RecordingSessionBase {
  struct LevelCell {
    mirel_project::AudioSource source;
    // The capture's peak cell: a 32-bit float's bits, swapped with 0 when read.
    std::shared_ptr<std::atomic<uint32_t>> peak;
  };
  virtual ~RecordingSessionBase() = default;
  // The take's audio captures in start order.
  std::vector<LevelCell> audio_levels;
};

// A running microphone level check (no file is written). Also keeps a take's sound source running
// ahead of its start (warm_sound).
class LevelMeter {
 public:
  virtual ~LevelMeter() = default;
  // The highest peak (0..1) since the previous read.
  virtual float read_level() = 0;
};

// The devices the engine starts; the defaults are the system's.
struct EngineDevices {
  // The cameras of the preview and of a take.
  std::shared_ptr<mirel_camera::CameraBackend> camera;
  // Starts a level check of a microphone, stamped from `tick` at `frequency`.
  std::function<mirel_platform::Result<std::shared_ptr<LevelMeter>>(const mirel_audio::AudioEndpoint& endpoint,
                                                                    int64_t tick, int64_t frequency)>
      start_level_meter;
};

// Where the live-preview server listens.
struct PreviewEndpoint {
  uint16_t port = 0;
  // 32 lower-case hexadecimal digits.
  std::string token;
  // The server (its latest-frame slot takes the live pump's and the seeks' pictures); none in a
  // build without the server.
  std::shared_ptr<mirel_preview::PreviewServer> server;
};

// The capture region in pixels, relative to the top-left corner of the chosen display.
struct CaptureRegion {
  int32_t x = 0;
  int32_t y = 0;
  uint32_t w = 0;
  uint32_t h = 0;
  bool operator==(const CaptureRegion&) const = default;
};

// The chosen display (its device name) and its rectangle in screen pixels.
struct MonitorTarget {
  std::string name;
  int32_t x = 0;
  int32_t y = 0;
  uint32_t w = 0;
  uint32_t h = 0;
  bool operator==(const MonitorTarget&) const = default;
};

// The chosen window and its client rectangle in screen pixels.
struct WindowTarget {
  uint64_t hwnd = 0;
  int32_t x = 0;
  int32_t y = 0;
  uint32_t w = 0;
  uint32_t h = 0;
  bool operator==(const WindowTarget&) const = default;
};

struct AudioSettings {
  // None: the default microphone.
  std::optional<std::string> mic_device;
  bool mic = false;
  bool system = false;
  bool operator==(const AudioSettings&) const = default;
};

struct CameraSettings {
  // None: the camera start chooses the device.
  std::optional<std::string> device;
  bool on = false;
  bool operator==(const CameraSettings&) const = default;
};

// Defaults applied to the project of every new take, in this field order.
struct TakeDefaults {
  bool clicks = false;
  bool keys = false;
  std::string frame = "none";
  bool denoise = false;
  bool operator==(const TakeDefaults&) const = default;
};

class EngineCore {
 public:
  EngineCore(std::shared_ptr<Runtime> runtime, PreviewEndpoint preview,
             std::unique_ptr<mirel_render::Compositor> compositor, int64_t qpc_freq, EngineDevices devices = {});
  ~EngineCore();
  EngineCore(const EngineCore&) = delete;
  EngineCore& operator=(const EngineCore&) = delete;

  const std::shared_ptr<Runtime> runtime;
  const EngineDevices devices;
  const PreviewEndpoint preview;
  const std::shared_ptr<std::atomic<bool>> captions_cancel = std::make_shared<std::atomic<bool>>(false);
  const std::unique_ptr<mirel_render::Compositor> compositor;
  Locked<std::optional<std::string>> backdrop_key{LockRank::backdrop};
  const int64_t qpc_freq;

  Locked<std::shared_ptr<RecordingSessionBase>> recording{LockRank::recording};
  std::atomic<bool> recording_active{false};
  TakeState take;

  Locked<std::optional<CaptureRegion>> region{LockRank::setting};
  Locked<std::optional<MonitorTarget>> monitor{LockRank::setting};
  Locked<std::optional<WindowTarget>> window{LockRank::setting};
  Locked<double> zoom_amount{LockRank::setting, 1.8};
  Locked<AudioSettings> audio{LockRank::setting};
  Locked<std::shared_ptr<LevelMeter>> mic_check{LockRank::setting};
  // Serialises set_mic_check calls, so overlapping ones never start two captures.
  EngineMutex mic_check_start{LockRank::mic_check_start};
  // The sources the next take records, running ahead of it; `turn` counts the warm-ups and their ends.
  struct WarmSound {
    uint64_t turn = 0;
    bool wanted = false;
    std::vector<std::shared_ptr<LevelMeter>> sources;
  };
  Locked<WarmSound> warm_sound{LockRank::setting};
  Locked<CameraSettings> camera{LockRank::setting};
  Locked<TakeDefaults> take_defaults{LockRank::setting};
  Locked<std::shared_ptr<CameraPreview>> camera_preview{LockRank::camera_preview};
  EngineMutex camera_lock{LockRank::camera};
  Locked<std::optional<std::filesystem::path>> take_dir{LockRank::setting};

  std::atomic<uint32_t> fps{60};
  std::atomic<bool> capture_cursor{true};
  std::atomic<bool> smooth_cursor{false};
  std::atomic<bool> dnd{false};
  std::atomic<bool> export_cancel{false};
  std::atomic<double> last_seek{std::numeric_limits<double>::quiet_NaN()};
  std::atomic<uint64_t> still_seeks{0};
};

// What engine_new calls out to; the defaults are the real ones.
struct EngineDeps {
  // Starts the live-preview server and blocks until it listens; its error fails the engine. Absent
  // in a build without the server: the engine then starts without one.
  std::function<mirel_platform::Result<PreviewEndpoint>(Runtime&)> start_preview;
  // The GPU compositor; an error means the engine runs without one.
  std::function<mirel_platform::Result<std::unique_ptr<mirel_render::Compositor>>()> create_compositor;
  // The recovery folder's scratch folder, removed at start; none when the temp folder is unusable.
  std::function<std::optional<std::filesystem::path>()> scratch_dir;
  // Ticks per second of the performance counter; 0 is taken as 1.
  std::function<int64_t()> counter_frequency;
  EngineDevices devices;
};

// The system's devices: V4L2 cameras and PulseAudio microphones.
EngineDevices system_devices();

EngineDeps default_engine_deps();

// Starts the preview server ("preview server: " + cause fails the engine, logged as "engine boot
// failed: ..."), removes the scratch folder (failures ignored), creates the compositor (none is
// logged as "no GPU compositor available, preview and export will not work") and reads the counter
// frequency, then builds the EngineCore with every other field at its initial value.
mirel_platform::Result<std::shared_ptr<EngineCore>> engine_new(std::shared_ptr<Runtime> runtime,
                                                               const EngineDeps& deps);

// The Engine thread's factory: engine_new with these dependencies.
EngineFactory engine_factory(EngineDeps deps = default_engine_deps());

// <temp>/tarno-recovery/scratch; none when the private temp folder or the recovery folder (checked as
// the private temp folder is: a real folder of this user's, not a link) is unusable.
std::optional<std::filesystem::path> recovery_scratch_dir();

}  // namespace tarno_lib
