// Wrappers of the device commands.

#include "groups.h"
#include "tarno_lib/windows/window_list.h"

namespace tarno_lib::commands {
namespace {

void list_displays(Invoke&& call) { call.resolver.resolve(tarno_lib::list_displays()); }

void list_windows(Invoke&& call) { call.resolver.resolve(tarno_lib::list_windows()); }

void engine_health(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  auto core = in.guard(engine);
  if (!core) return;
  call.resolver.resolve({{"gpu", core->compositor != nullptr}});
}

}  // namespace

std::span<const GroupEntry> device_commands() {
  static constexpr GroupEntry kTable[] = {
      {"list_displays", list_displays},      {"list_windows", list_windows},          {"list_cameras", not_available},
      {"list_audio_devices", not_available}, {"audio_levels", not_available},         {"set_mic_check", not_available},
      {"set_camera_preview", not_available}, {"camera_preview_frame", not_available}, {"mp4_codecs", not_available},
      {"engine_health", engine_health},
  };
  return kTable;
}

}  // namespace tarno_lib::commands
