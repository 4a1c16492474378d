// Wrappers of the teleprompter commands.

#include "groups.h"
#include "tarno_lib/teleprompter/teleprompter.h"

namespace tarno_lib::commands {
namespace {

void open_teleprompter(Invoke&& call) {
  if (!call.app) return call.resolver.reject("no application");
  answer(call, teleprompter::open_teleprompter(*call.app));
}

void close_teleprompter(Invoke&& call) {
  if (!call.app) return call.resolver.reject("no application");
  answer(call, teleprompter::close_teleprompter(*call.app));
}

}  // namespace

std::span<const GroupEntry> teleprompter_commands() {
  static constexpr GroupEntry kTable[] = {
      {"open_teleprompter", open_teleprompter},
      {"close_teleprompter", close_teleprompter},
  };
  return kTable;
}

}  // namespace tarno_lib::commands
