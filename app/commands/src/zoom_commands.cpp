// Wrappers of the zoom commands.

#include "groups.h"

namespace tarno_lib::commands {

std::span<const GroupEntry> zoom_commands() {
  static constexpr GroupEntry kTable[] = {
      {"add_zoom", not_available},       {"add_zoom_aimed", not_available}, {"update_zoom", not_available},
      {"set_zoom_focus", not_available}, {"set_zoom_style", not_available}, {"delete_zoom", not_available},
      {"plan_zoom_auto", not_available},
  };
  return kTable;
}

}  // namespace tarno_lib::commands
