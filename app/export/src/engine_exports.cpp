#include "tarno_lib/export/engine_exports.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "mirel_platform/try.h"
#include "mirel_preview/latest_frame_slot.h"
#include "mirel_preview/preview_frame.h"
#include "mirel_preview/server.h"
#include "mirel_render/compositor.h"
#include "tarno_lib/camera/take_camera.h"
#include "tarno_lib/edits/background_picture.h"
#include "tarno_lib/edits/undo_history.h"
#include "tarno_lib/engine/engine_core.h"
#include "tarno_lib/frame_store/frame_store.h"

namespace tarno_lib::exports {
namespace {

using mirel_platform::fail_text;
using mirel_platform::Result;
using mirel_platform::Status;

// The engine's host with the take shown as recorded: the crop, the frame, the zoom camera and the
// canvas aspect are left out of the copy the frame is drawn from.
class WholeSourceHost final : public RenderHost {
 public:
  explicit WholeSourceHost(RenderHost& inner) : m_inner(inner) {}

  Result<ExportSnapshot> export_snapshot() override {
    auto snapshot = m_inner.export_snapshot();
    if (!snapshot) return snapshot;
    mirel_project::Project& p = snapshot->project;
    p.crop.reset();
    p.aspect = mirel_project::Aspect::Original;
    p.frame.padding = 0.0;
    p.frame.corner_radius = 0.0;
    p.frame.shadow.strength = 0.0;
    snapshot->camera_path.samples.clear();
    return snapshot;
  }
  mirel_render::Compositor* compositor() override { return m_inner.compositor(); }
  void apply_backdrop(const mirel_project::Background& background) override { m_inner.apply_backdrop(background); }
  std::shared_ptr<camera::TakeCamera> camera_track() override { return m_inner.camera_track(); }
  std::optional<std::filesystem::path> take_dir() override { return m_inner.take_dir(); }
  std::atomic<bool>& export_cancel() override { return m_inner.export_cancel(); }
  int64_t tick_frequency() const override { return m_inner.tick_frequency(); }

 private:
  RenderHost& m_inner;
};

}  // namespace

EngineRenderHost::EngineRenderHost(EngineCore& core, SnapshotEvents events) : m_core(core), m_events(events) {}

namespace {

// The take's events as readers outside the lock share them; copied once per take.
std::shared_ptr<const std::vector<mirel_project::InputEvent>> events_to_share(Take& t) {
  const auto& events = t.project.events;
  Take::SharedEvents& shared = t.shared_events;
  if (!shared.copy || shared.source != events.data() || shared.count != events.size()) {
    shared.copy = std::make_shared<const std::vector<mirel_project::InputEvent>>(events);
    shared.source = events.data();
    shared.count = events.size();
  }
  return shared.copy;
}

}  // namespace

Result<ExportSnapshot> EngineRenderHost::export_snapshot() {
  if (m_events == SnapshotEvents::Copied) {
    auto copied = m_core.take.copy([](const Take& t) -> std::optional<ExportSnapshot> {
      if (!t.camera_path || !t.frames) return std::nullopt;
      return ExportSnapshot{t.project, *t.camera_path, t.frames, t.start_tick};
    });
    if (!copied || !copied->value) return fail_text(kNoRecording);
    m_generation = copied->generation;
    return std::move(*copied->value);
  }
  auto locked = m_core.take.lock();
  Take* t = locked.take();
  if (t == nullptr || !t->camera_path || !t->frames) return fail_text(kNoRecording);
  m_generation = locked.generation();
  return ExportSnapshot{edits::UndoHistory::checkpoint_of(t->project), *t->camera_path, t->frames, t->start_tick,
                        events_to_share(*t)};
}

mirel_render::Compositor* EngineRenderHost::compositor() { return m_core.compositor.get(); }

void EngineRenderHost::apply_backdrop(const mirel_project::Background& background) {
  auto remembered = m_core.backdrop_key.lock();
  exports::apply_backdrop(*remembered, *m_core.compositor, background, load_backdrop_picture);
}

std::shared_ptr<camera::TakeCamera> EngineRenderHost::camera_track() {
  auto locked = m_core.take.lock();
  Take* take = locked.take();
  if (take == nullptr || !take->project.camera) return nullptr;
  if (take->camera_track) return take->camera_track;
  const auto dir = m_core.take_dir.get();
  if (!dir) return nullptr;
  take->camera_track = camera::open_camera_track(*dir);
  return take->camera_track;
}

std::optional<std::filesystem::path> EngineRenderHost::take_dir() { return m_core.take_dir.get(); }

std::atomic<bool>& EngineRenderHost::export_cancel() { return m_core.export_cancel; }

int64_t EngineRenderHost::tick_frequency() const { return m_core.qpc_freq; }

Result<mirel_camera::CameraImage> load_backdrop_picture(const std::string& path) {
  return edits::check_background_picture(path);
}

ComposedSize seek_size(ComposedSize composed, std::optional<ComposedSize> stage) {
  if (!stage || stage->width == 0 || stage->height == 0 || composed.width == 0 || composed.height == 0) return composed;
  const double scale = std::min(static_cast<double>(stage->width) / composed.width,
                                static_cast<double>(stage->height) / composed.height);
  if (scale >= 1.0) return composed;
  const auto side = [&](uint32_t v) { return std::max<uint32_t>(1, static_cast<uint32_t>(std::lround(v * scale))); };
  return {side(composed.width), side(composed.height)};
}

Status prepare_moving_frames(const MovingFrames& moving, const std::function<bool()>& give_way) {
  const FrameInputs& in = moving.inputs;
  mirel_render::CameraImage camera;
  if (in.camera) camera = {in.camera->pixels, in.camera->width, in.camera->height};
  TRY(moving.compositor->prepare_moving_frames(source_image(*in.screen), moving.size, in.scene, moving.backdrop,
                                               in.camera ? &camera : nullptr, give_way));
  return {};
}

Status follow_up_seek(const SeekFollowUp& follow_up) {
  Status prepared;
  if (follow_up.moving) prepared = prepare_moving_frames(*follow_up.moving, follow_up.superseded);
  if (const auto& next = follow_up.next) {
    auto frame = TRY(next->frames->frame_at(next->index));
    const frame_store::DecodedFrame& f = *frame;
    if (auto sent = next->compositor->send_source_ahead(source_image(f), next->size, f.serial); !sent) return sent;
  }
  return prepared;
}

Status seek_frame(RenderHost& host, double t, const SeekRequest& request, const mirel_preview::FramePublisher* buffers,
                  const std::function<void(std::vector<uint8_t>)>& publish, SeekFollowUp* follow_up) {
  WholeSourceHost whole(host);
  RenderHost& source = request.view == SeekView::WholeSource ? static_cast<RenderHost&>(whole) : host;
  auto context = TRY(prepare_render(source, 0, CheckOrder::CompositorFirst, CancelTest::None));
  const ComposedSize composed = context.size;
  context.size = seek_size(composed, request.stage);
  auto inputs = gather_frame(context, t, SceneLists::WithoutAnnotations);
  if (inputs && context.size != composed && !inputs->scene.masks.empty()) {
    context.size = composed;
    inputs = gather_frame(context, t, SceneLists::WithoutAnnotations);
  }
  if (!inputs) return std::unexpected(inputs.error());
  std::optional<size_t> next_index;
  if (request.next) {
    const ExportSnapshot& shot = context.snapshot;
    next_index = stored_frame_index(*shot.frames, context.tick_frequency, *request.next, shot.start_tick);
    shot.frames->decode_ahead(*next_index);
  }
  auto ticket = TRY(submit_frame(context, *inputs));

  const uint32_t width = context.size.width;
  const uint32_t height = context.size.height;
  const uint64_t time_ns = mirel_preview::seek_time_ns(t);
  std::vector<uint8_t> message = buffers ? buffers->frame_buffer(width, height, time_ns)
                                         : mirel_preview::preview_frame_buffer(width, height, time_ns);
  mirel_preview::write_trailer(message, width, height, time_ns,
                               mirel_preview::composed_size_word(width, height, composed.width, composed.height));
  TRY(context.compositor->collect_frame_rows(ticket, [&](std::span<const uint8_t> rows, uint32_t row_bytes) {
    const size_t row = size_t{width} * 4;
    for (uint32_t y = 0; y < height; ++y)
      std::memcpy(message.data() + row * y, rows.data() + size_t{row_bytes} * y, row);
  }));
  publish(std::move(message));
  if (!follow_up) return {};
  if (next_index && *next_index != stored_frame_index(*context.snapshot.frames, context.tick_frequency, t,
                                                      context.snapshot.start_tick))
    follow_up->next = NextSource{context.snapshot.frames, *next_index, context.size, context.compositor};
  if (!context.compositor->moving_frames_ready(source_image(*inputs->screen), context.size, inputs->scene,
                                               context.backdrop))
    follow_up->moving = MovingFrames{std::move(*inputs), context.size, context.backdrop, context.compositor};
  return {};
}

Status seek(EngineCore& core, double t, const SeekRequest& asked, SeekFollowUp* follow_up) {
  // Past this step apart, seeks are taken for jumps, which say nothing of the next.
  constexpr double kLongestStep = 0.5;
  SeekRequest request = asked;
  const double step = t - core.last_seek.exchange(t, std::memory_order_relaxed);
  if (!request.next && step != 0 && std::abs(step) <= kLongestStep) request.next = t + step;
  // A still picture: the moving frames still being drawn for an earlier seek's look give way to it.
  const uint64_t still = request.next ? core.still_seeks.load() : core.still_seeks.fetch_add(1) + 1;
  if (follow_up) follow_up->superseded = [&core, still] { return core.still_seeks.load() != still; };
  EngineRenderHost host(core, SnapshotEvents::Shared);
  std::optional<mirel_preview::FramePublisher> slot;
  if (core.preview.server) slot = core.preview.server->slot();
  std::vector<uint8_t> message;
  if (auto drawn = seek_frame(
          host, t, request, slot ? &*slot : nullptr, [&](std::vector<uint8_t> m) { message = std::move(m); },
          follow_up);
      !drawn)
    return drawn;
  if (core.take.generation() != host.generation()) return fail_text(kNoRecording);
  if (slot) mirel_preview::publish_frame(*slot, std::move(message));
  return {};
}

Result<mp4::Mp4ExportResult> export_mp4(EngineCore& core, const mp4::Mp4ExportArgs& args,
                                        const mp4::Progress& progress) {
  EngineRenderHost host(core);
  return mp4::export_mp4(host, args, progress);
}

}  // namespace tarno_lib::exports
