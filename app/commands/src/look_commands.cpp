// Wrappers of the look commands: styles, backdrop, frame, cursor, audio tracks and the camera overlay.

#include "groups.h"
#include "mirel_project/editor_views.h"
#include "tarno_lib/edits/look_ops.h"

namespace tarno_lib::commands {
namespace {

using edits::DisplaySwitch;

void set_background_preset(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  auto name = in.text("name");
  auto core = in.guard(engine);
  if (!core) return;
  answer(call, edits::set_background_preset(*core, name));
}

void set_background_custom(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  auto from = in.value("from", mirel_project::read_rgb_arg);
  auto to = in.optional_value("to", mirel_project::read_rgb_arg);
  double angle = in.number("angle");
  auto core = in.guard(engine);
  if (!core) return;
  answer(call, edits::set_background_custom(*core, from, to, angle));
}

void set_background_image(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  auto path = in.text("path");
  auto core = in.guard(engine);
  if (!core) return;
  answer(call, edits::set_background_image(*core, path));
}

void set_frame_style(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  double padding = in.number("padding"), corner_radius = in.number("cornerRadius"), shadow = in.number("shadow"),
         shadow_blur = in.number("shadowBlur");
  auto core = in.guard(engine);
  if (!core) return;
  answer(call, edits::set_frame_style(*core, padding, corner_radius, shadow, shadow_blur));
}

void set_frame_preset(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  auto preset = in.text("preset");
  auto core = in.guard(engine);
  if (!core) return;
  answer(call, edits::set_frame_preset(*core, preset));
}

void set_canvas_aspect(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  auto aspect = in.value("aspect", mirel_project::read_aspect_arg);
  auto core = in.guard(engine);
  if (!core) return;
  answer(call, edits::set_canvas_aspect(*core, aspect));
}

void set_cursor_style(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  auto style = in.optional_value("style", mirel_project::read_cursor_style_arg);
  auto core = in.guard(engine);
  if (!core) return;
  answer(call, edits::set_cursor_style(*core, style));
}

template <DisplaySwitch which>
void set_switch(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  bool on = in.flag("on");
  auto core = in.guard(engine);
  if (!core) return;
  answer(call, edits::set_display_switch(*core, which, on));
}

void set_camera_overlay(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  auto overlay = in.value("overlay", mirel_project::read_camera_overlay_arg);
  auto core = in.guard(engine);
  if (!core) return;
  answer(call, edits::set_camera_overlay(*core, overlay));
}

void set_audio_track(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  auto kind = in.source("kind");
  float gain = in.single("gain");
  bool muted = in.flag("muted");
  auto core = in.guard(engine);
  if (!core) return;
  answer(call, edits::set_audio_track(*core, kind, gain, muted));
}

void set_audio_cleanup(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  auto kind = in.source("kind");
  bool denoise = in.flag("denoise"), level = in.flag("level");
  auto core = in.guard(engine);
  if (!core) return;
  answer(call, edits::set_audio_cleanup(*core, kind, denoise, level));
}

// Runs on the job pool: loading and cleaning a track is long work.
void audio_track(Invoke&& call) {
  Reader in(call);
  auto kind = in.source("kind");
  if (in.answer_failure()) return;
  auto core = engine_guard(call);
  if (!core) return call.resolver.reject(core.error());
  answer(call, edits::audio_track(**core, kind));
}

}  // namespace

std::span<const GroupEntry> look_commands() {
  static constexpr GroupEntry kTable[] = {
      {"set_background_preset", set_background_preset},
      {"set_background_custom", set_background_custom},
      {"set_background_image", set_background_image},
      {"set_frame_style", set_frame_style},
      {"set_frame_preset", set_frame_preset},
      {"set_canvas_aspect", set_canvas_aspect},
      {"set_cursor_style", set_cursor_style},
      {"set_show_clicks", set_switch<DisplaySwitch::show_clicks>},
      {"set_click_sound", set_switch<DisplaySwitch::click_sound>},
      {"set_show_keys", set_switch<DisplaySwitch::show_keys>},
      {"set_spotlight", set_switch<DisplaySwitch::spotlight>},
      {"set_motion_blur", set_switch<DisplaySwitch::motion_blur>},
      {"set_audio_track", set_audio_track},
      {"set_audio_cleanup", set_audio_cleanup},
      {"audio_track", audio_track},
      {"set_camera_overlay", set_camera_overlay},
      {"set_camera_auto_place", set_switch<DisplaySwitch::camera_auto_place>},
  };
  return kTable;
}

}  // namespace tarno_lib::commands
