#include "tarno_lib/export/engine_exports.h"

#include "mirel_preview/latest_frame_slot.h"
#include "mirel_preview/preview_frame.h"
#include "mirel_preview/server.h"
#include "mirel_render/compositor.h"
#include "tarno_lib/camera/take_camera.h"
#include "tarno_lib/edits/background_picture.h"
#include "tarno_lib/engine/engine_core.h"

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

EngineRenderHost::EngineRenderHost(EngineCore& core) : m_core(core) {}

Result<ExportSnapshot> EngineRenderHost::export_snapshot() {
  auto copied = m_core.take.copy([](const Take& t) -> std::optional<ExportSnapshot> {
    if (!t.camera_path || !t.frames) return std::nullopt;
    return ExportSnapshot{t.project, *t.camera_path, t.frames, t.start_tick};
  });
  if (!copied || !copied->value) return fail_text(kNoRecording);
  m_generation = copied->generation;
  return std::move(*copied->value);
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

Status seek_frame(RenderHost& host, double t, SeekView view, const std::function<void(std::vector<uint8_t>)>& publish) {
  WholeSourceHost whole(host);
  RenderHost& source = view == SeekView::WholeSource ? static_cast<RenderHost&>(whole) : host;
  auto context = prepare_render(source, 0, CheckOrder::CompositorFirst, CancelTest::None);
  if (!context) return std::unexpected(context.error());
  auto frame = render_at_take_time(*context, t, SceneLists::WithoutAnnotations);
  if (!frame) return std::unexpected(frame.error());
  publish(
      mirel_preview::make_preview_frame(frame->pixels, frame->width, frame->height, mirel_preview::seek_time_ns(t)));
  return {};
}

Status seek(EngineCore& core, double t, SeekView view) {
  EngineRenderHost host(core);
  std::vector<uint8_t> message;
  if (auto drawn = seek_frame(host, t, view, [&](std::vector<uint8_t> m) { message = std::move(m); }); !drawn) return drawn;
  if (core.take.generation() != host.generation()) return fail_text(kNoRecording);
  if (core.preview.server) {
    const mirel_preview::FramePublisher publisher = core.preview.server->slot();
    mirel_preview::publish_frame(publisher, std::move(message));
  }
  return {};
}

Result<mp4::Mp4ExportResult> export_mp4(EngineCore& core, const mp4::Mp4ExportArgs& args,
                                        const mp4::Progress& progress) {
  EngineRenderHost host(core);
  return mp4::export_mp4(host, args, progress);
}

}  // namespace tarno_lib::exports
