#include "tarno_lib/export/export_frames.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "mirel_platform/log.h"
#include "mirel_platform/try.h"
#include "mirel_render/compositor.h"
#include "mirel_render/scene_builder.h"
#include "tarno_lib/camera/camera.h"
#include "tarno_lib/edits/look_edits.h"
#include "tarno_lib/edits/timeline_edits.h"
#include "tarno_lib/frame_store/frame_store.h"

namespace tarno_lib::exports {
namespace {

using mirel_platform::fail_text;
using mirel_platform::Result;
namespace project = mirel_project;

mirel_render::Rgba rgba(const project::Color& c) { return {c.r, c.g, c.b, c.a}; }

}  // namespace

ComposedSize composed_size(const project::Project& p) {
  const edits::CanvasSize canvas = edits::canvas_size(p);
  return {canvas.width, canvas.height};
}

KeptTimeline kept_timeline(const project::Project& p) {
  edits::TrimmedTimeline w = edits::clip_segments_to_trim(p);
  KeptTimeline t;
  t.trim_start = w.offset;
  t.trimmed_duration = w.length;
  t.segments = project::kept_segments(w.length, w.speed_regions, w.cuts);
  t.speed_regions = std::move(w.speed_regions);
  t.cuts = std::move(w.cuts);
  for (const auto& s : t.segments) t.duration += (s.end - s.start) / s.speed;
  return t;
}

uint64_t frame_count(const KeptTimeline& timeline, uint32_t fps) {
  const double n = std::ceil(static_cast<double>(fps) * timeline.duration);
  if (!(n > 0)) return 0;
  if (n >= 18446744073709551616.0) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(n);
}

mirel_render::Backdrop backdrop_for(const project::Background& background, uint32_t composed_height,
                                    uint32_t source_height) {
  constexpr mirel_render::Rgba kDark{0.08F, 0.08F, 0.09F, 1.0F};
  mirel_render::Backdrop b;
  b.from = b.to = kDark;
  b.direction = {0.0F, 1.0F};
  std::visit(
      [&](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, project::Background::Solid>) {
          b.from = b.to = rgba(v.color);
        } else if constexpr (std::is_same_v<V, project::Background::Gradient>) {
          const double a = v.angle_deg * 0.017453292519943295;
          b.from = rgba(v.from);
          b.to = rgba(v.to);
          b.direction = {static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a))};
        } else if constexpr (std::is_same_v<V, project::Background::Image>) {
          b.picture = true;
        } else {
          b.blur = true;
          b.blur_radius =
              static_cast<float>(std::max(composed_height * v.radius, 2.0) / std::max<double>(source_height, 1.0));
        }
      },
      background.value);
  return b;
}

double source_time_at(const KeptTimeline& timeline, double t) {
  double acc = 0.0;
  for (const auto& s : timeline.segments) {
    const double len = (s.end - s.start) / s.speed;
    if (len > 1e-12 && t <= acc + len) return s.start + (t - acc) * s.speed;
    acc += len;
  }
  return timeline.trimmed_duration;
}

double target_tick(int64_t frequency, double take_time, int64_t start_tick) {
  return static_cast<double>(frequency) * take_time + static_cast<double>(start_tick);
}

size_t stored_frame_index(const frame_store::FrameStore& store, int64_t frequency, double take_time,
                          int64_t start_tick) {
  // A frame stored exactly at an output frame's time must not miss it by the rounding of i / fps.
  const double rounding = static_cast<double>(frequency) * 1e-6;
  return store.index_at(target_tick(frequency, take_time, start_tick) + rounding);
}

void apply_backdrop(std::optional<std::string>& remembered, mirel_render::Compositor& compositor,
                    const project::Background& background, const BackdropLoader& load) {
  const auto* image = std::get_if<project::Background::Image>(&background.value);
  if (image == nullptr) {
    if (remembered) {
      compositor.set_backdrop_image(nullptr);
      remembered.reset();
    }
    return;
  }
  if (remembered == image->path) return;
  auto picture = load(image->path);
  if (picture) {
    const mirel_render::BackdropPicture view{picture->pixels, picture->width, picture->height};
    compositor.set_backdrop_image(&view);
  } else {
    MLOG_WARN(kSessionLogTarget, "backdrop picture: {}", picture.error());
    compositor.set_backdrop_image(nullptr);
  }
  remembered = image->path;
}

Result<FrameContext> prepare_render(RenderHost& host, uint32_t fps, CheckOrder order, CancelTest cancel) {
  auto snapshot = TRY(host.export_snapshot());
  FrameContext c;
  c.compositor = host.compositor();
  const bool no_frames = snapshot.frames == nullptr || snapshot.frames->empty();
  if (order == CheckOrder::FramesFirst && no_frames) return fail_text(kNoRecording);
  if (c.compositor == nullptr) return fail_text(kGpuUnavailable);
  const project::Project& p = snapshot.project;
  host.apply_backdrop(p.frame.background);
  if (no_frames) return fail_text(kNoRecording);
  c.cancel = cancel == CancelTest::EveryFrame ? &host.export_cancel() : nullptr;
  c.tick_frequency = host.tick_frequency();
  c.fps = fps;
  c.size = composed_size(p);
  c.backdrop = backdrop_for(p.frame.background, c.size.height, p.source.height);
  c.timeline = kept_timeline(p);
  c.camera = host.camera_track();
  c.snapshot = std::move(snapshot);
  return c;
}

double take_time_of_frame(const FrameContext& c, uint64_t i) {
  const double at = static_cast<double>(i) / static_cast<double>(c.fps);
  // fmin answers the duration for 0 / 0.
  const double t = std::fmin(at, c.timeline.duration);
  return c.timeline.trim_start + source_time_at(c.timeline, t);
}

Result<FrameInputs> gather_frame(const FrameContext& c, double take_time, SceneLists lists) {
  frame_store::FrameStore& store = *c.snapshot.frames;
  const size_t index = stored_frame_index(store, c.tick_frequency, take_time, c.snapshot.start_tick);
  FrameInputs in;
  in.screen = TRY(store.frame_at(index));
  const ExportSnapshot& shot = c.snapshot;
  in.scene = mirel_render::build_scene(shot.project, shot.events ? *shot.events : shot.project.events,
                                       &shot.camera_path, c.size.width, c.size.height, take_time);
  if (lists == SceneLists::WithoutAnnotations) {
    in.scene.texts.clear();
    in.scene.arrows.clear();
    in.scene.shapes.clear();
    in.scene.strokes.clear();
  }
  if (in.scene.camera_bubble) {
    in.camera = camera::frame_at(in.scene.camera_bubble->camera_time, camera::CameraBubble::Shown, c.camera);
  }
  return in;
}

mirel_render::SourceImage source_image(const frame_store::DecodedFrame& frame) {
  return {frame.pixels, frame.width, frame.height};
}

Result<mirel_render::FrameTicket> submit_frame(const FrameContext& c, const FrameInputs& in) {
  mirel_render::CameraImage camera;
  if (in.camera) camera = {in.camera->pixels, in.camera->width, in.camera->height};
  return c.compositor->submit_frame(source_image(*in.screen), c.size, in.scene, c.backdrop,
                                    in.camera ? &camera : nullptr, in.screen->serial);
}

mirel_platform::Status collect_frame(const FrameContext& c, mirel_render::FrameTicket ticket, std::span<uint8_t> out) {
  return c.compositor->collect_frame(ticket, out);
}

Result<RgbaFrame> draw_frame(const FrameContext& c, const FrameInputs& in) {
  auto ticket = TRY(submit_frame(c, in));
  RgbaFrame frame{std::vector<uint8_t>(size_t{c.size.width} * c.size.height * 4), c.size.width, c.size.height};
  TRY(collect_frame(c, ticket, frame.pixels));
  return frame;
}

Result<RgbaFrame> render_at_take_time(const FrameContext& c, double take_time, SceneLists lists) {
  auto in = TRY(gather_frame(c, take_time, lists));
  return draw_frame(c, in);
}

Result<RgbaFrame> export_frame_at(const FrameContext& c, uint64_t i) {
  if (c.cancel != nullptr && c.cancel->load()) return fail_text(kJobCancelled);
  return render_at_take_time(c, take_time_of_frame(c, i), SceneLists::All);
}

}  // namespace tarno_lib::exports
