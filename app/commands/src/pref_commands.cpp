// Wrappers of the preference commands.

#include "groups.h"
#include "tarno_lib/prefs/prefs.h"

namespace tarno_lib::commands {
namespace {

// The value, or null for a key never set.
mirel_platform::Result<nlohmann::ordered_json> get_pref(const std::string& key) {
  auto value = prefs::application_prefs().get_pref(key);
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

void set_pref(const std::string& key, const std::string& value) { prefs::application_prefs().set_pref(key, value); }

}  // namespace

std::span<const GroupEntry> pref_commands() {
  using namespace arg;
  static constexpr GroupEntry kTable[] = {
      {"set_pref", without_engine<set_pref, text<"key">, text<"value">>},
      {"get_pref", without_engine<get_pref, text<"key">>},
  };
  return kTable;
}

}  // namespace tarno_lib::commands
