#pragma once
// Recording a take: the engine's start, pause and finish of a take.
//
// The start runs under the recording lock: it checks the disk, makes the take folder (pruning older
// ones), closes the take open in the editor, creates the frame store and the first project.json, then
// starts the screen capture, the input recorder, the live preview pump, the audio captures, the
// camera, the frame-store writer and the zoom-key thread, in that order, and stores them all as the
// RecordingSession. The finish takes the session out under the recording lock, stops everything in a
// fixed order (every wait bounded), builds the take's project, writes project.json and installs the
// take for editing.
//
// The region is stored relative to the chosen display's top-left corner (as the region selector
// draws it). It is converted once, at the start, into the captured image's pixels: for a display the
// same numbers; for a window target the area the user drew, moved into the window and cut to it.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "mirel_capture/capture_target.h"
#include "mirel_capture/frame_channel.h"
#include "mirel_input/raw_input_event.h"
#include "mirel_platform/result.h"
#include "tarno_lib/engine/engine_core.h"
#include "tarno_lib/session/take_folders.h"
#include "tarno_lib/session/take_project.h"
#include "tarno_lib/session/take_storage.h"

namespace tarno_lib::session {

// A running screen capture as the take uses it.
class ScreenFeed {
 public:
  virtual ~ScreenFeed() = default;
  // The receiving end of the frame channel, handed to the frame-store writer once.
  virtual mirel_capture::FrameReceiver take_frames() = 0;
  // True when the picture comes through the window (composite) path.
  virtual bool graphics_capture() const = 0;
  // True when the display capture paints the program's excluded windows out of its picture.
  virtual bool leaves_own_windows_out() const = 0;
  virtual uint64_t dropped() const = 0;
  // Ends the capture, waiting a bounded time for its thread; why it ended early as the error.
  virtual mirel_platform::Status stop() = 0;
};

// A running input recorder as the take uses it.
class InputFeed {
 public:
  virtual ~InputFeed() = default;
  virtual std::vector<mirel_input::RawInputEvent> drain() = 0;
  // Bounded; no event arrives after it.
  virtual mirel_platform::Status stop() = 0;
};

struct ScreenRequest {
  std::optional<mirel_capture::CaptureRegion> region;
  mirel_capture::CaptureTarget target;
  uint32_t fps = 60;
  bool cursor = true;
};

// The edges a take starts; system_recording_sources() gives the real ones.
struct RecordingSources {
  std::function<mirel_platform::Result<std::unique_ptr<ScreenFeed>>(const ScreenRequest&)> start_screen;
  // An error means the take goes on without input.
  std::function<mirel_platform::Result<std::unique_ptr<InputFeed>>()> start_input;
  // The recovery folder the take folders go into.
  std::function<mirel_platform::Result<std::filesystem::path>()> recovery_dir;
  std::function<std::optional<uint64_t>(const std::filesystem::path&)> free_disk_space;
  // Milliseconds since 1970, for the take folder's name.
  std::function<uint64_t()> now_ms;
  // The performance counter.
  std::function<int64_t()> now_ticks;
  // The frame look a take's defaults name, applied to the initial backdrop.
  std::function<mirel_project::FrameStyle(const std::string& name, const mirel_project::Background& current)>
      frame_look;
  // Do-not-disturb on at the start (when chosen) and off at the finish.
  std::function<void()> apply_dnd;
  std::function<void()> restore_dnd;
  // Whether the live pump and the zoom-key thread run (they read the X key state).
  bool key_threads = true;
  // Before a take: whether a capture of the display of that name (none: the primary display) would
  // leave the program's excluded windows out. None answers no.
  std::function<bool(const std::optional<std::string>&)> display_leaves_windows_out;
  // A warning of the running take as it happens (storing stopped: "#disk-cut-short {…}"), for the
  // pages; called on the frame-store writer thread. May be unset.
  std::function<void(const std::string& warning)> on_warning;
};

RecordingSources system_recording_sources();

// Where a take's picture comes from, worked out from the capture target and the stored region.
struct CapturePlan {
  mirel_capture::CaptureTarget target;
  // The crop, in pixels of the captured image.
  std::optional<mirel_capture::CaptureRegion> crop;
  // The captured image's top-left corner on the screen and the crop relative to it.
  CaptureGeometry geometry;
  // The size the disk check assumes; none when unknown.
  std::optional<CaptureSize> size;
  bool window = false;
};

// A window target wins over a display; a region is moved into the window and cut to it ("capture
// region W×H at (X, Y) lies outside the chosen window" when nothing of it is left).
mirel_platform::Result<CapturePlan> plan_capture(const std::optional<CaptureRegion>& region,
                                                 const std::optional<WindowTarget>& window,
                                                 const std::optional<MonitorTarget>& monitor);

// Starts a take. Errors: "already recording", "#disk-too-low {…}", the region's, the frame store's,
// or a thread that could not be started.
mirel_platform::Status start_recording(EngineCore& core, const RecordingSources& sources);

// "not recording" without a take.
mirel_platform::Status set_record_paused(EngineCore& core, bool paused);

// Ends the take and opens it for editing. The take lasts from its start to stop_tick, the moment the
// user stopped it (now when none is given), or to its last stored frame when storing stopped before
// (the disk filled). The summary carries every warning of the take, the weightiest first. Errors: "not recording",
// "frame drain thread panicked", the writer's, "#capture-no-frames"; after an error no take is open and the folder
// stays for recovery.
mirel_platform::Result<RecordingSummary> finish_recording(EngineCore& core,
                                                          std::optional<int64_t> stop_tick = std::nullopt);

// True when the running take keeps the program's windows out of its picture by itself (a window
// target, or a display capture that leaves them out); false for a display through the window path or
// on a server that cannot leave windows out, and without a take.
bool own_windows_excluded(EngineCore& core);

}  // namespace tarno_lib::session
