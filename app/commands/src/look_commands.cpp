// Wrappers of the look commands: styles, backdrop, frame, cursor, audio tracks and the camera overlay.

#include "groups.h"
#include "mirel_project/editor_views.h"
#include "tarno_lib/edits/look_ops.h"

namespace tarno_lib::commands {

std::span<const GroupEntry> look_commands() {
  using namespace arg;
  using edits::DisplaySwitch;
  using mirel_project::read_rgb_arg;
  static constexpr GroupEntry kTable[] = {
      {"set_background_preset", edit<edits::set_background_preset, text<"name">>},
      {"set_background_custom", edit<edits::set_background_custom, value<"from", read_rgb_arg>,
                                     optional_value<"to", read_rgb_arg>, number<"angle">>},
      {"set_background_image", edit<edits::set_background_image, text<"path">>},
      {"set_frame_style",
       edit<edits::set_frame_style, number<"padding">, number<"cornerRadius">, number<"shadow">, number<"shadowBlur">>},
      {"set_frame_preset", edit<edits::set_frame_preset, text<"preset">>},
      {"set_canvas_aspect", edit<edits::set_canvas_aspect, value<"aspect", mirel_project::read_aspect_arg>>},
      {"set_cursor_style",
       edit<edits::set_cursor_style, optional_value<"style", mirel_project::read_cursor_style_arg>>},
      {"set_show_clicks", edit<edits::set_display_switch, constant<DisplaySwitch::show_clicks>, flag<"on">>},
      {"set_click_sound", edit<edits::set_display_switch, constant<DisplaySwitch::click_sound>, flag<"on">>},
      {"set_show_keys", edit<edits::set_display_switch, constant<DisplaySwitch::show_keys>, flag<"on">>},
      {"set_spotlight", edit<edits::set_display_switch, constant<DisplaySwitch::spotlight>, flag<"on">>},
      {"set_motion_blur", edit<edits::set_display_switch, constant<DisplaySwitch::motion_blur>, flag<"on">>},
      {"set_audio_track", edit<edits::set_audio_track, source<"kind">, single<"gain">, flag<"muted">>},
      {"set_audio_cleanup", edit<edits::set_audio_cleanup, source<"kind">, flag<"denoise">, flag<"level">>},
      // Runs on the job pool: loading and cleaning a track is long work.
      {"audio_track", edit<edits::audio_track, source<"kind">>},
      {"set_camera_overlay", edit<edits::set_camera_overlay, value<"overlay", mirel_project::read_camera_overlay_arg>>},
      {"set_camera_auto_place",
       edit<edits::set_display_switch, constant<DisplaySwitch::camera_auto_place>, flag<"on">>},
  };
  return kTable;
}

}  // namespace tarno_lib::commands
