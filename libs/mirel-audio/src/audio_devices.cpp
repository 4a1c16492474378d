#include "mirel_audio/audio_devices.h"

#include <algorithm>

#include "pulse_connection.h"

namespace mirel_audio {

using mirel_platform::fail_text;
using mirel_platform::Result;

std::vector<AudioInputDevice> order_audio_inputs(std::vector<AudioInputDevice> devices,
                                                 const std::optional<std::string>& default_id) {
  for (AudioInputDevice& d : devices) {
    if (d.name.empty()) d.name = "Microphone";
    d.is_default = default_id && d.id == *default_id;
  }
  std::stable_partition(devices.begin(), devices.end(), [](const AudioInputDevice& d) { return d.is_default; });
  return devices;
}

Result<std::vector<AudioInputDevice>> list_audio_inputs() {
  auto connection = PulseConnection::connect("tarno devices");
  if (!connection) return fail_text("audio devices: " + connection.error());
  std::optional<std::string> default_id;
  if (auto server = connection->server_info(); server && !server->default_source.empty()) {
    default_id = server->default_source;
  }
  auto sources = connection->sources();
  if (!sources) return fail_text("audio devices: " + sources.error());
  std::vector<AudioInputDevice> devices;
  for (const PulseSource& s : *sources) {
    if (s.is_monitor || s.name.empty()) continue;
    devices.push_back({s.name, s.description, false});
  }
  return order_audio_inputs(std::move(devices), default_id);
}

bool has_system_audio() {
  auto connection = PulseConnection::connect("tarno devices");
  if (!connection) return false;
  auto server = connection->server_info();
  if (!server || server->default_sink.empty()) return false;
  auto monitor = connection->monitor_of_sink(server->default_sink);
  return monitor && monitor->has_value();
}

}  // namespace mirel_audio
