// Wrappers of the ai commands.

#include "groups.h"

namespace tarno_lib::commands {

std::span<const GroupEntry> ai_commands() {
  static constexpr GroupEntry kTable[] = {
      {"plan_ai_cuts", not_available},
      {"ai_test_connection", not_available},
  };
  return kTable;
}

}  // namespace tarno_lib::commands
