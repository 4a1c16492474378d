#pragma once
// The steps every renderer of finished output frames shares (MP4 and GIF exports, the GIF size
// estimate, seek frames, stills): a copy of the open take, the composed size, the kept timeline,
// the stored frame shown at a time, the camera picture, and the compositor's draw.
//
// A renderer asks the engine for what it needs through RenderHost, builds a FrameContext once with
// prepare_render, then renders frames with export_frame_at (output frame i of the kept timeline)
// or render_at_take_time (a time of the source timeline). Frames are mirel_encode::RgbaFrame;
// mirel_encode::downscale_rgba reduces them.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "mirel_camera/jpeg.h"
#include "mirel_encode/rgba_frame.h"
#include "mirel_platform/result.h"
#include "mirel_project/project.h"
#include "mirel_render/compositor.h"
#include "mirel_render/scene.h"
#include "mirel_zoom/camera_path.h"

namespace tarno_lib::frame_store {
class FrameStore;
struct DecodedFrame;
}  // namespace tarno_lib::frame_store
namespace tarno_lib::camera {
class TakeCamera;
}

namespace tarno_lib::exports {

inline constexpr const char* kSessionLogTarget = "tarno_lib::session";
inline constexpr const char* kNoRecording = "#no-recording";
inline constexpr const char* kGpuUnavailable = "#gpu-unavailable";
inline constexpr const char* kJobCancelled = "#job-cancelled";

using mirel_encode::RgbaFrame;

// What a renderer copies out of the open take under the take lock.
struct ExportSnapshot {
  mirel_project::Project project;
  mirel_zoom::CameraPath camera_path;
  std::shared_ptr<frame_store::FrameStore> frames;
  int64_t start_tick = 0;
  // The take's input events when the copy of the project leaves them out (seek frames); none when
  // the project holds its own.
  std::shared_ptr<const std::vector<mirel_project::InputEvent>> events;
};

// The output timeline of a project, in seconds; speed regions, cuts and segments are relative to
// the trim window's start.
struct KeptTimeline {
  double trim_start = 0.0;
  double trimmed_duration = 1e-6;
  std::vector<mirel_project::SpeedRegion> speed_regions;
  std::vector<mirel_project::Trim> cuts;
  std::vector<mirel_project::KeptSegment> segments;
  double duration = 0.0;
};

using ComposedSize = mirel_render::FrameSize;

// The recorded size, cropped, shaped by the aspect, sides of at least 2, both even.
ComposedSize composed_size(const mirel_project::Project& project);

// The trim window with the project's speed regions and cuts clipped to it and moved to start at 0.
KeptTimeline kept_timeline(const mirel_project::Project& project);

// ceil(fps x duration), saturated to u64 (negative or NaN: 0).
uint64_t frame_count(const KeptTimeline& timeline, uint32_t fps);

// The compositor's backdrop for the project's background.
mirel_render::Backdrop backdrop_for(const mirel_project::Background& background, uint32_t composed_height,
                                    uint32_t source_height);

// The trim-relative source time shown at output time t; trimmed_duration past the end.
double source_time_at(const KeptTimeline& timeline, double t);

// The frame-store time of a take time: frequency x take_time + start_tick, in f64.
double target_tick(int64_t frequency, double take_time, int64_t start_tick);

// The stored frame every renderer shows at a take time: the latest one captured at or before it (a
// microsecond of rounding allowed), so a change shows from its own time, never earlier.
size_t stored_frame_index(const frame_store::FrameStore& store, int64_t frequency, double take_time,
                          int64_t start_tick);

// A background picture's BGRA pixels for its path, or the refusal text.
using BackdropLoader = std::function<mirel_platform::Result<mirel_camera::CameraImage>(const std::string& path)>;

// Brings the compositor's picture in line with the background; `remembered` is the engine's memory
// of the path last installed (backdrop_key), locked by the caller. No picture clears it (once); a
// changed path loads the picture. A refusal is logged ("backdrop picture: " + text) and clears the
// picture; the path is remembered either way, so it is not tried again until it changes.
void apply_backdrop(std::optional<std::string>& remembered, mirel_render::Compositor& compositor,
                    const mirel_project::Background& background, const BackdropLoader& load);

// What a renderer needs of the engine. Each call takes the engine's locks it needs itself.
class RenderHost {
 public:
  virtual ~RenderHost() = default;
  // Copies the open take; "#no-recording" without a take, camera path or frame store.
  virtual mirel_platform::Result<ExportSnapshot> export_snapshot() = 0;
  // None when the engine runs without a compositor.
  virtual mirel_render::Compositor* compositor() = 0;
  virtual void apply_backdrop(const mirel_project::Background& background) = 0;
  // The take's shared camera-track reader, or none.
  virtual std::shared_ptr<camera::TakeCamera> camera_track() = 0;
  // The take's folder, if any.
  virtual std::optional<std::filesystem::path> take_dir() = 0;
  virtual std::atomic<bool>& export_cancel() = 0;
  // Frame-store ticks per second.
  virtual int64_t tick_frequency() const = 0;
};

// Everything one render or one export reads, built once.
struct FrameContext {
  // Read before each export frame; none for renders without the cancel test.
  const std::atomic<bool>* cancel = nullptr;
  int64_t tick_frequency = 1;
  uint32_t fps = 0;
  ExportSnapshot snapshot;
  ComposedSize size;
  KeptTimeline timeline;
  mirel_render::Backdrop backdrop;
  std::shared_ptr<camera::TakeCamera> camera;
  mirel_render::Compositor* compositor = nullptr;
};

// The exports test the frame count first, seek frames and the estimate the compositor first (the
// empty store is then tested after the backdrop was set).
enum class CheckOrder { FramesFirst, CompositorFirst };

// Whether export_frame_at reads the engine's cancel flag (the size estimate does not).
enum class CancelTest { None, EveryFrame };

// Snapshot, the two tests, backdrop, composed size, Backdrop, kept timeline, camera reader.
mirel_platform::Result<FrameContext> prepare_render(RenderHost& host, uint32_t fps, CheckOrder order,
                                                    CancelTest cancel);

// The take time of output frame i: trim_start + source_time_at(min(i / fps, duration)).
double take_time_of_frame(const FrameContext& context, uint64_t i);

// Seek frames leave out annotation texts, arrows, boxes and freehand strokes.
enum class SceneLists { All, WithoutAnnotations };

// A stored frame, decoded, with the scene and camera picture of its take time: what the compositor draws.
struct FrameInputs {
  std::shared_ptr<const frame_store::DecodedFrame> screen;
  mirel_render::Scene scene;
  std::shared_ptr<const mirel_camera::CameraImage> camera;
};

// Decodes the stored frame nearest to the take time (the frame store's text on failure) and
// builds its scene and camera picture.
mirel_platform::Result<FrameInputs> gather_frame(const FrameContext& context, double take_time, SceneLists lists);

// Draws gathered inputs at the composed size.
mirel_platform::Result<RgbaFrame> draw_frame(const FrameContext& context, const FrameInputs& inputs);

// A stored screen as the compositor draws it; the frame keeps the pixels.
mirel_render::SourceImage source_image(const frame_store::DecodedFrame& frame);

// draw_frame in two steps, so that the next frame is drawn while this one is read back (two frames
// may wait): the ticket of the drawn frame, then its composed-size RGBA pixels into `out`.
mirel_platform::Result<mirel_render::FrameTicket> submit_frame(const FrameContext& context, const FrameInputs& inputs);
mirel_platform::Status collect_frame(const FrameContext& context, mirel_render::FrameTicket ticket,
                                     std::span<uint8_t> out);

// Output frame i: "#job-cancelled" when the context's cancel flag is set, then gather and draw.
mirel_platform::Result<RgbaFrame> export_frame_at(const FrameContext& context, uint64_t i);

// The frame at a source time (seek frames, stills).
mirel_platform::Result<RgbaFrame> render_at_take_time(const FrameContext& context, double take_time, SceneLists lists);

}  // namespace tarno_lib::exports
