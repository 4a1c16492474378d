#include "tarno_lib/live_preview/live_preview.h"

#include <algorithm>
#include <cmath>

#include "mirel_platform/perf_counter.h"
#include "mirel_platform/try.h"

namespace tarno_lib::live_preview {

LivePreviewPump::LivePreviewPump(LivePreviewInputs inputs) : m_in(std::move(inputs)) {
  if (!m_in.now_ticks) {
    m_in.now_ticks = mirel_platform::perf_counter::now_ticks;
    m_in.frequency = mirel_platform::perf_counter::frequency();
  }
  m_frequency = m_in.frequency > 0 ? m_in.frequency : 1;
  m_start = m_in.now_ticks();
}

mirel_zoom::Vec2 LivePreviewPump::pointer_position(const PreviewCopy& held) {
  int64_t left = m_in.origin.x;
  int64_t top = m_in.origin.y;
  double width = held.source_width;
  double height = held.source_height;
  if (m_in.region) {
    left += m_in.region->x;
    top += m_in.region->y;
    width = m_in.region->width;
    height = m_in.region->height;
  }
  const auto at = m_in.keys ? m_in.keys->pointer() : std::nullopt;
  if (!at) return {0.5, 0.5};
  return {std::clamp((at->x - left) / std::max(width, 1.0), 0.0, 1.0),
          std::clamp((at->y - top) / std::max(height, 1.0), 0.0, 1.0)};
}

bool LivePreviewPump::pass() {
  if (m_in.stop && m_in.stop->load(std::memory_order_acquire)) return false;

  auto got = m_in.copies.receive(kCopyWait);
  if (got.status == PreviewReceiver::Status::closed) return false;
  while (got.status == PreviewReceiver::Status::copy) {
    m_held = std::move(got.copy);
    m_fresh = true;
    got = m_in.copies.try_receive();
  }

  const int64_t now = m_in.now_ticks();
  const auto keys = m_in.keys ? m_in.keys->sample() : std::nullopt;
  const bool all_down = keys && keys->ctrl && keys->shift && keys->letter;
  if (all_down && !m_key_was_down) m_zoomed = !m_zoomed;
  m_key_was_down = all_down;

  if (!m_held) return true;
  const mirel_zoom::Vec2 pointer = pointer_position(*m_held);
  const double t = static_cast<double>(now - m_start) / static_cast<double>(m_frequency);
  const double dt = std::clamp(t - m_t_prev, 0.0001, 0.1);
  m_t_prev = t;
  const auto target = m_zoomed ? mirel_zoom::ZoomTarget::automatic(m_in.zoom_amount, m_config.edge_snap_ratio)
                               : mirel_zoom::ZoomTarget::none();
  const mirel_zoom::CameraSample camera = mirel_zoom::spring_step(m_spring, pointer, target, m_config, dt);

  const double since = t - m_last_time;
  if (since < kPublishInterval) return true;
  if (m_any_published && !m_fresh) {
    const bool centre_moved = std::hypot(camera.x - m_last_center.x, camera.y - m_last_center.y) > 0.00001;
    const bool zoom_moved = std::abs(camera.zoom - m_last_zoom) > 0.0001;
    const bool dot_moved =
        m_in.draw_dot && std::hypot(pointer.x - m_last_pointer.x, pointer.y - m_last_pointer.y) > 0.0001;
    if (!centre_moved && !zoom_moved && !dot_moved) return true;
  }
  publish(*m_held, camera, pointer);
  return true;
}

void LivePreviewPump::publish(const PreviewCopy& held, const mirel_zoom::CameraSample& camera,
                              mirel_zoom::Vec2 pointer) {
  m_any_published = true;
  m_last_time = m_t_prev;
  m_last_center = {camera.x, camera.y};
  m_last_zoom = camera.zoom;
  if (m_in.draw_dot) m_last_pointer = pointer;
  m_fresh = false;
  if (held.preview_width == 0 || held.preview_height == 0) return;
  m_in.slot.publish(render_preview(held, camera, m_in.draw_dot ? std::optional(pointer) : std::nullopt, &m_in.slot));
  ++m_published;
}

void live_preview_thread(LivePreviewInputs inputs) {
  LivePreviewPump pump(std::move(inputs));
  while (pump.pass()) {
  }
}

mirel_platform::Result<LivePreview> LivePreview::start(LivePreviewInputs inputs) {
  LivePreview running;
  if (!inputs.stop) inputs.stop = std::make_shared<std::atomic<bool>>(false);
  running.m_stop = inputs.stop;
  auto thread = TRY(mirel_platform::spawn_thread(
      "live preview", [inputs = std::make_shared<LivePreviewInputs>(std::move(inputs))]() mutable {
        if (!inputs->keys) inputs->keys = session::open_x11_key_state(session::ChordLetter::Z);
        live_preview_thread(std::move(*inputs));
      }));
  running.m_thread = std::move(thread);
  return running;
}

void LivePreview::stop_and_join() {
  if (m_stop) m_stop->store(true, std::memory_order_release);
  if (m_thread.joinable()) m_thread.join();
}

}  // namespace tarno_lib::live_preview
