// Wrappers of the preference commands.

#include "groups.h"
#include "tarno_lib/prefs/prefs.h"

namespace tarno_lib::commands {
namespace {

void get_pref(Invoke&& call) {
  Reader in(call);
  auto key = in.text("key");
  if (in.answer_failure()) return;
  auto value = prefs::application_prefs().get_pref(key);
  call.resolver.resolve(value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr));
}

void set_pref(Invoke&& call) {
  Reader in(call);
  auto key = in.text("key");
  auto value = in.text("value");
  if (in.answer_failure()) return;
  prefs::application_prefs().set_pref(key, value);
  call.resolver.resolve(nullptr);
}

}  // namespace

std::span<const GroupEntry> pref_commands() {
  static constexpr GroupEntry kTable[] = {
      {"set_pref", set_pref},
      {"get_pref", get_pref},
  };
  return kTable;
}

}  // namespace tarno_lib::commands
