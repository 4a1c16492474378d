// Wrappers of the project and recovery commands.

#include "groups.h"
#include "tarno_lib/session/take_storage.h"

namespace tarno_lib::commands {
namespace {

void persist_edits(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  auto core = in.guard(engine);
  if (!core) return;
  answer(call, session::persist_edits(*core));
}

}  // namespace

std::span<const GroupEntry> project_commands() {
  static constexpr GroupEntry kTable[] = {
      {"persist_edits", persist_edits},          {"save_project_bundle", not_available},
      {"open_project_bundle", not_available},    {"recover_session", not_available},
      {"check_recovery", not_available},         {"recovery_storage", not_available},
      {"clear_recovery_storage", not_available},
  };
  return kTable;
}

}  // namespace tarno_lib::commands
