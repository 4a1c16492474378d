// Wrappers of the capture settings commands.

#include "groups.h"

namespace tarno_lib::commands {

std::span<const GroupEntry> capture_settings_commands() {
  static constexpr GroupEntry kTable[] = {
      {"set_capture_audio", not_available},  {"set_capture_camera", not_available},
      {"set_capture_cursor", not_available}, {"set_capture_fps", not_available},
      {"set_dnd_mode", not_available},       {"set_take_defaults", not_available},
      {"set_zoom_amount", not_available},
  };
  return kTable;
}

}  // namespace tarno_lib::commands
