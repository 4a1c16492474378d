#pragma once
// The export operations over the running engine: the renderers' view of the EngineCore, the seek
// frame, and the MP4 export with its result.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "mirel_platform/result.h"
#include "tarno_lib/export/export_frames.h"
#include "tarno_lib/export/mp4_export.h"

namespace tarno_lib {
class EngineCore;
}
namespace mirel_preview {
class FramePublisher;
}

namespace tarno_lib::exports {

// A renderer's access to the engine: the take's copy (remembering the take's generation), the
// compositor, the backdrop memory, the take's camera reader and folder, the cancel flag.
// How a snapshot holds the take's events: copied into its project (exports), or shared with every
// other snapshot of the take (seek frames, which run many times a second on takes that may hold a
// million events).
enum class SnapshotEvents { Copied, Shared };

class EngineRenderHost final : public RenderHost {
 public:
  explicit EngineRenderHost(EngineCore& core, SnapshotEvents events = SnapshotEvents::Copied);

  mirel_platform::Result<ExportSnapshot> export_snapshot() override;
  mirel_render::Compositor* compositor() override;
  void apply_backdrop(const mirel_project::Background& background) override;
  // Under the take lock: the cached reader, or one opened from the take folder (a failed open is
  // tried again next time); none without a take or a camera overlay in its project.
  std::shared_ptr<camera::TakeCamera> camera_track() override;
  std::optional<std::filesystem::path> take_dir() override;
  std::atomic<bool>& export_cancel() override;
  int64_t tick_frequency() const override;

  // The generation of the take the last snapshot came from.
  uint64_t generation() const { return m_generation; }

 private:
  EngineCore& m_core;
  SnapshotEvents m_events;
  uint64_t m_generation = 0;
};

// The picture for a background path: the backdrop edit's picture check (shrunk to 2560 pixels at
// most on its longer side).
mirel_platform::Result<mirel_camera::CameraImage> load_backdrop_picture(const std::string& path);

// What a seek frame shows: the take as it exports, or the whole recording as captured (no crop, no
// frame, no zoom, the recorded aspect), which the crop editor draws its rectangle over. The whole view
// changes nothing in the take.
enum class SeekView { Composed, WholeSource };

struct SeekRequest {
  SeekView view = SeekView::Composed;
  // The editor stage's box in device pixels, when the page names it.
  std::optional<ComposedSize> stage;
  // The time the next seek is likely to ask for: its stored frame is decoded while this one is drawn.
  std::optional<double> next;
};

// The size a seek frame is drawn at: the composed size, or the largest size of its shape inside the
// stage's box when that is smaller (the stage would only scale it down). At least 1 x 1.
ComposedSize seek_size(ComposedSize composed, std::optional<ComposedSize> stage);

// A seek's look with the camera moving, gathered by a seek whose compositor had not drawn it yet
// (Compositor::moving_frames_ready): prepare_moving_frames draws it, so that a playback's first
// moving frame does not wait for the driver to build its shaders.
struct MovingFrames {
  FrameInputs inputs;
  ComposedSize size;
  mirel_render::Backdrop backdrop;
  mirel_render::Compositor* compositor = nullptr;
};
// Gives way (draws no further frame) once `give_way`, when given, answers true.
mirel_platform::Status prepare_moving_frames(const MovingFrames& moving, const std::function<bool()>& give_way = {});

// The stored frame the next seek is likely to show (SeekRequest::next), for its picture to be on the
// GPU before that seek is asked for.
struct NextSource {
  std::shared_ptr<frame_store::FrameStore> frames;
  size_t index = 0;
  ComposedSize size;
  mirel_render::Compositor* compositor = nullptr;
};

// What a seek leaves to do once it has answered, so that the next seek does not wait for it.
struct SeekFollowUp {
  std::optional<MovingFrames> moving;
  std::optional<NextSource> next;
  // True once a later seek of a still picture (an edit's, a jump's: not a playback's step) has
  // begun: the moving frames of this seek's look then give way to it, and a later seek draws them.
  std::function<bool()> superseded;
};
// Draws the moving frames, then sends the next source (decoded ahead while the seek drew) to the GPU.
mirel_platform::Status follow_up_seek(const SeekFollowUp& follow_up);

// The seek frame of a source time: rendered at seek_size (of the recorded size for the whole view),
// or at the composed size when a pixelating or blurring mask is in view (their cells are output
// pixels), without annotation texts, arrows, boxes and strokes, read back straight into one preview
// message carrying t in nanoseconds and the composed size when it was drawn smaller. The message's
// buffer comes from `buffers` (the slot's reused buffers) when given; `publish` takes it. With
// `follow_up`, what is left to do after the answer is left there.
mirel_platform::Status seek_frame(RenderHost& host, double t, const SeekRequest& request,
                                  const mirel_preview::FramePublisher* buffers,
                                  const std::function<void(std::vector<uint8_t>)>& publish,
                                  SeekFollowUp* follow_up = nullptr);

// seek_frame over the engine, published to the preview server's latest-frame slot; "#no-recording"
// instead when the take changed while the frame was drawn. A seek a short step from the one before
// (playback, a drag) guesses that the next goes on by the same step.
mirel_platform::Status seek(EngineCore& core, double t, const SeekRequest& request = {},
                            SeekFollowUp* follow_up = nullptr);

// The MP4 export over the engine.
mirel_platform::Result<mp4::Mp4ExportResult> export_mp4(EngineCore& core, const mp4::Mp4ExportArgs& args,
                                                        const mp4::Progress& progress);

}  // namespace tarno_lib::exports
