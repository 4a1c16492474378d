#include "groups.h"

namespace tarno_lib::commands {

mirel_platform::Status edit_not_built(EngineCore& core, std::string_view command) {
  if (!core.take.has_take()) return mirel_platform::fail_text(kNoRecording);
  return mirel_platform::fail_text(not_available_text(command));
}

}  // namespace tarno_lib::commands
