// Wrappers of the project and recovery commands.

#include "groups.h"

namespace tarno_lib::commands {

std::span<const GroupEntry> project_commands() {
  static constexpr GroupEntry kTable[] = {
      {"persist_edits", not_available},          {"save_project_bundle", not_available},
      {"open_project_bundle", not_available},    {"recover_session", not_available},
      {"check_recovery", not_available},         {"recovery_storage", not_available},
      {"clear_recovery_storage", not_available},
  };
  return kTable;
}

}  // namespace tarno_lib::commands
