// Wrappers of the teleprompter commands.

#include "groups.h"
#include "tarno_lib/teleprompter/teleprompter.h"

namespace tarno_lib::commands {
namespace {

// `operation` over the calling application.
template <mirel_platform::Status (*operation)(mirel_desktop::AppHandle&)>
mirel_platform::Status on_app(mirel_desktop::AppHandle* app) {
  if (!app) return mirel_platform::fail_text("no application");
  return operation(*app);
}

}  // namespace

std::span<const GroupEntry> teleprompter_commands() {
  static constexpr GroupEntry kTable[] = {
      {"open_teleprompter", without_engine<on_app<teleprompter::open_teleprompter>, arg::app>},
      {"close_teleprompter", without_engine<on_app<teleprompter::close_teleprompter>, arg::app>},
  };
  return kTable;
}

}  // namespace tarno_lib::commands
