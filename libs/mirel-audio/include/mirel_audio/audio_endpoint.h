#pragma once
// Which endpoint an audio capture records. Distinct from the take's track names ("mic", "system").

#include <cstdint>
#include <string>

namespace mirel_audio {

struct AudioEndpoint {
  enum class Kind {
    DefaultMicrophone,  // the default capture source
    SystemAudio,        // the monitor of the default output sink
    ById,               // a capture source by the id list_audio_inputs gives
  };
  Kind kind = Kind::DefaultMicrophone;
  std::string id;  // only for ById

  static AudioEndpoint default_microphone() { return {Kind::DefaultMicrophone, {}}; }
  static AudioEndpoint system_audio() { return {Kind::SystemAudio, {}}; }
  static AudioEndpoint by_id(std::string id) { return {Kind::ById, std::move(id)}; }

  // Microphones are recorded mono, system audio stereo.
  uint16_t output_channels() const { return kind == Kind::SystemAudio ? 2 : 1; }
};

}  // namespace mirel_audio
