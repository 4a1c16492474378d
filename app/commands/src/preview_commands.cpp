// Wrappers of the preview commands.

#include "groups.h"

namespace tarno_lib::commands {
namespace {

// Port 0 with an empty token: a build without the live-preview server.
void preview_port(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  auto core = in.guard(engine);
  if (!core) return;
  call.resolver.resolve({{"port", core->preview.port}, {"token", core->preview.token}});
}

}  // namespace

std::span<const GroupEntry> preview_commands() {
  static constexpr GroupEntry kTable[] = {
      {"seek", not_available},
      {"preview_port", preview_port},
  };
  return kTable;
}

}  // namespace tarno_lib::commands
