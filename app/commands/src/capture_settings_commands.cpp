// Wrappers of the capture settings commands.

#include "groups.h"
#include "tarno_lib/engine/capture_settings.h"
#include "tarno_lib/engine/devices.h"

namespace tarno_lib::commands {
namespace {

// A warm-up of the take's sound that runs starts again for the new sources.
void set_capture_audio(const std::shared_ptr<EngineCore>& core, bool mic, std::optional<std::string> mic_device,
                       bool system) {
  engine::set_capture_audio(*core, mic, std::move(mic_device), system);
  engine::rewarm_take_sound(core);
}

}  // namespace

std::span<const GroupEntry> capture_settings_commands() {
  using namespace arg;
  static constexpr GroupEntry kTable[] = {
      {"set_capture_audio", edit<set_capture_audio, flag<"mic">, optional_text<"micDevice">, flag<"system">>},
      {"set_capture_camera", edit<engine::set_capture_camera, flag<"on">, optional_text<"device">>},
      {"set_capture_cursor", edit<engine::set_capture_cursor, flag<"show">, optional_flag<"smooth">>},
      {"set_capture_fps", edit<engine::set_capture_fps, integer<"fps">>},
      {"set_dnd_mode", edit<engine::set_dnd_mode, flag<"on">>},
      {"set_take_defaults", edit<engine::set_take_defaults, value<"defaults", engine::read_take_defaults>>},
      {"set_zoom_amount", edit<engine::set_zoom_amount, number<"amount">>},
  };
  return kTable;
}

}  // namespace tarno_lib::commands
