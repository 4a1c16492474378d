// Wrappers of the device commands.

#include "groups.h"
#include "mirel_audio/audio_devices.h"
#include "mirel_camera/camera_backend.h"
#include "mirel_camera/v4l2_backend.h"
#include "tarno_lib/engine/devices.h"
#include "tarno_lib/export/encoder_probe.h"
#include "tarno_lib/windows/window_list.h"

namespace tarno_lib::commands {
namespace {

void list_displays(Invoke&& call) { call.resolver.resolve(tarno_lib::list_displays()); }

void list_windows(Invoke&& call) { call.resolver.resolve(tarno_lib::list_windows()); }

// On the job pool.
// The cameras of the engine's own backend, the ones a take opens; while the engine starts, the
// platform's devices.
void list_cameras(Invoke&& call) {
  run_job(call, "camera: ", [&] {
    auto core = engine_guard(call);
    auto devices =
        core && (*core)->devices.camera ? (*core)->devices.camera->list_devices() : mirel_camera::list_camera_devices();
    if (!devices) return call.resolver.reject("camera: " + devices.error());
    auto list = nlohmann::ordered_json::array();
    for (const auto& device : *devices) list.push_back({{"id", device.id}, {"name", device.name}});
    call.resolver.resolve(std::move(list));
  });
}

void list_audio_devices(Invoke&& call) {
  auto inputs = mirel_audio::list_audio_inputs();
  if (!inputs) return call.resolver.reject(inputs.error());
  auto list = nlohmann::ordered_json::array();
  for (const auto& input : *inputs) {
    list.push_back({{"id", input.id}, {"name", input.name}, {"is_default", input.is_default}});
  }
  call.resolver.resolve({{"inputs", std::move(list)}, {"has_output", mirel_audio::has_system_audio()}});
}

mirel_platform::Result<mirel_desktop::JsonText> audio_levels(EngineCore& core) {
  return mirel_desktop::JsonText{engine::audio_levels_json(engine::audio_levels(core))};
}

// On the job pool; the Engine is fetched inside the job.
void set_camera_preview(Invoke&& call) {
  Reader in(call);
  bool on = in.flag("on");
  if (in.answer_failure()) return;
  run_job(call, "camera: ", [&] {
    auto core = engine_guard(call);
    if (!core) return call.resolver.reject(core.error());
    answer(call, engine::set_camera_preview(**core, on));
  });
}

// Zero bytes without a preview or before its first picture.
mirel_platform::Result<std::vector<uint8_t>> camera_preview_frame(EngineCore& core) {
  auto picture = engine::camera_preview_frame(core);
  return picture ? *picture : std::vector<uint8_t>{};
}

mirel_platform::Result<nlohmann::ordered_json> engine_health(EngineCore& core) {
  return nlohmann::ordered_json{{"gpu", core.compositor != nullptr}};
}

// The first call probes the encoders (a moment); later calls answer at once.
void mp4_codecs(Invoke&& call) {
  const mp4::CodecSupport found = mp4::encoder_probe_once();
  call.resolver.resolve({{"h264", found.h264}, {"hevc", found.hevc}});
}

}  // namespace

std::span<const GroupEntry> device_commands() {
  using namespace arg;
  static constexpr GroupEntry kTable[] = {
      {"list_displays", list_displays},
      {"list_windows", list_windows},
      {"list_cameras", list_cameras},
      {"list_audio_devices", list_audio_devices},
      {"audio_levels", edit<audio_levels>},
      {"set_mic_check", edit<engine::set_mic_check, flag<"on">, optional_text<"device">>},
      {"set_camera_preview", set_camera_preview},
      {"camera_preview_frame", edit<camera_preview_frame>},
      {"mp4_codecs", mp4_codecs},
      {"engine_health", edit<engine_health>},
  };
  return kTable;
}

}  // namespace tarno_lib::commands
