#include "tarno_lib/commands/shell_commands.h"

#include "tarno_lib/commands/args.h"
#include "tarno_lib/prefs/prefs.h"
#include "tarno_lib/teleprompter/teleprompter.h"
#include "tarno_lib/windows/window_list.h"

namespace tarno_lib::commands {
namespace {

void answer(mirel_desktop::Invoke& call, const mirel_platform::Status& status) {
  if (status) {
    call.resolver.resolve(nullptr);
  } else {
    call.resolver.reject(status.error());
  }
}

}  // namespace

void get_pref(mirel_desktop::Invoke&& call) {
  auto key = read_text(call, "key");
  if (!key) return call.resolver.reject(key.error());
  auto value = prefs::application_prefs().get_pref(*key);
  call.resolver.resolve(value ? nlohmann::json(*value) : nlohmann::json(nullptr));
}

void set_pref(mirel_desktop::Invoke&& call) {
  auto key = read_text(call, "key");
  if (!key) return call.resolver.reject(key.error());
  auto value = read_text(call, "value");
  if (!value) return call.resolver.reject(value.error());
  prefs::application_prefs().set_pref(*key, *value);
  call.resolver.resolve(nullptr);
}

void list_displays(mirel_desktop::Invoke&& call) {
  call.resolver.resolve(nlohmann::json::parse(tarno_lib::list_displays().dump()));
}

void list_windows(mirel_desktop::Invoke&& call) {
  call.resolver.resolve(nlohmann::json::parse(tarno_lib::list_windows().dump()));
}

void open_teleprompter(mirel_desktop::Invoke&& call) {
  if (!call.app) return call.resolver.reject("no application");
  answer(call, teleprompter::open_teleprompter(*call.app));
}

void close_teleprompter(mirel_desktop::Invoke&& call) {
  if (!call.app) return call.resolver.reject("no application");
  answer(call, teleprompter::close_teleprompter(*call.app));
}

}  // namespace tarno_lib::commands
