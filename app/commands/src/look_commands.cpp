// Wrappers of the look commands: styles, backdrop, frame, cursor, audio tracks and the camera overlay.

#include "groups.h"

namespace tarno_lib::commands {

std::span<const GroupEntry> look_commands() {
  static constexpr GroupEntry kTable[] = {
      {"set_background_preset", not_available}, {"set_background_custom", not_available},
      {"set_background_image", not_available},  {"set_frame_style", not_available},
      {"set_frame_preset", not_available},      {"set_canvas_aspect", not_available},
      {"set_cursor_style", not_available},      {"set_show_clicks", not_available},
      {"set_click_sound", not_available},       {"set_show_keys", not_available},
      {"set_spotlight", not_available},         {"set_motion_blur", not_available},
      {"set_audio_track", not_available},       {"set_audio_cleanup", not_available},
      {"audio_track", not_available},           {"set_camera_overlay", not_available},
      {"set_camera_auto_place", not_available},
  };
  return kTable;
}

}  // namespace tarno_lib::commands
