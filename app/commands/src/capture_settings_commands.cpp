// Wrappers of the capture settings commands.

#include "groups.h"
#include "tarno_lib/engine/capture_settings.h"
#include "tarno_lib/engine/devices.h"

namespace tarno_lib::commands {
namespace {

void set_capture_audio(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  bool mic = in.flag("mic");
  auto mic_device = in.optional_text("micDevice");
  bool system = in.flag("system");
  auto core = in.guard(engine);
  if (!core) return;
  engine::set_capture_audio(*core, mic, std::move(mic_device), system);
  engine::rewarm_take_sound(core);
  call.resolver.resolve(nullptr);
}

void set_capture_camera(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  bool on = in.flag("on");
  auto device = in.optional_text("device");
  auto core = in.guard(engine);
  if (!core) return;
  engine::set_capture_camera(*core, on, std::move(device));
  call.resolver.resolve(nullptr);
}

void set_capture_cursor(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  bool show = in.flag("show");
  auto smooth = in.optional_flag("smooth");
  auto core = in.guard(engine);
  if (!core) return;
  engine::set_capture_cursor(*core, show, smooth);
  call.resolver.resolve(nullptr);
}

void set_capture_fps(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  uint32_t fps = in.integer("fps");
  auto core = in.guard(engine);
  if (!core) return;
  engine::set_capture_fps(*core, fps);
  call.resolver.resolve(nullptr);
}

void set_dnd_mode(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  bool on = in.flag("on");
  auto core = in.guard(engine);
  if (!core) return;
  engine::set_dnd_mode(*core, on);
  call.resolver.resolve(nullptr);
}

void set_take_defaults(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  TakeDefaults defaults = in.value("defaults", engine::read_take_defaults);
  auto core = in.guard(engine);
  if (!core) return;
  engine::set_take_defaults(*core, std::move(defaults));
  call.resolver.resolve(nullptr);
}

void set_zoom_amount(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  double amount = in.number("amount");
  auto core = in.guard(engine);
  if (!core) return;
  engine::set_zoom_amount(*core, amount);
  call.resolver.resolve(nullptr);
}

}  // namespace

std::span<const GroupEntry> capture_settings_commands() {
  static constexpr GroupEntry kTable[] = {
      {"set_capture_audio", set_capture_audio},
      {"set_capture_camera", set_capture_camera},
      {"set_capture_cursor", set_capture_cursor},
      {"set_capture_fps", set_capture_fps},
      {"set_dnd_mode", set_dnd_mode},
      {"set_take_defaults", set_take_defaults},
      {"set_zoom_amount", set_zoom_amount},
  };
  return kTable;
}

}  // namespace tarno_lib::commands
