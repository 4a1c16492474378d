// Wrappers of the device commands.

#include "groups.h"
#include "tarno_lib/export/encoder_probe.h"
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

// The first call probes the encoders (a moment); later calls answer at once.
void mp4_codecs(Invoke&& call) {
  const mp4::CodecSupport found = mp4::encoder_probe_once();
  call.resolver.resolve({{"h264", found.h264}, {"hevc", found.hevc}});
}

}  // namespace

std::span<const GroupEntry> device_commands() {
  static constexpr GroupEntry kTable[] = {
      {"list_displays", list_displays},      {"list_windows", list_windows},          {"list_cameras", not_available},
      {"list_audio_devices", not_available}, {"audio_levels", not_available},         {"set_mic_check", not_available},
      {"set_camera_preview", not_available}, {"camera_preview_frame", not_available}, {"mp4_codecs", mp4_codecs},
      {"engine_health", engine_health},
  };
  return kTable;
}

}  // namespace tarno_lib::commands
