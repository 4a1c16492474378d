// Wrappers of the cuts, trim, speed and history commands.

#include "groups.h"

namespace tarno_lib::commands {

std::span<const GroupEntry> timeline_commands() {
  static constexpr GroupEntry kTable[] = {
      {"add_cut", not_available},      {"update_cut", not_available},
      {"delete_cut", not_available},   {"plan_silence_cuts", not_available},
      {"set_trim", not_available},     {"add_speed", not_available},
      {"update_speed", not_available}, {"delete_speed", not_available},
      {"auto_speed", not_available},   {"clear_speed", not_available},
      {"set_crop", not_available},     {"clip_state", not_available},
      {"undo", not_available},         {"redo", not_available},
  };
  return kTable;
}

}  // namespace tarno_lib::commands
