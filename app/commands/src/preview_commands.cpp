// Wrappers of the preview commands.

#include "groups.h"

namespace tarno_lib::commands {

std::span<const GroupEntry> preview_commands() {
  static constexpr GroupEntry kTable[] = {
      {"seek", not_available},
      {"preview_port", not_available},
  };
  return kTable;
}

}  // namespace tarno_lib::commands
