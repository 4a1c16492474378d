#pragma once
// The capture sources a take can record from, and whether system audio can be recorded.

#include <optional>
#include <string>
#include <vector>

#include "mirel_platform/result.h"

namespace mirel_audio {

struct AudioInputDevice {
  std::string id;    // the source's name on the sound server
  std::string name;  // its friendly name, or "Microphone" when it has none
  bool is_default = false;
};

// Active capture sources (monitors of outputs are not microphones), the default one first.
mirel_platform::Result<std::vector<AudioInputDevice>> list_audio_inputs();

// True when a default output exists whose monitor can be recorded. Never fails.
bool has_system_audio();

// Names empty friendly names "Microphone", marks the device whose id equals default_id byte for
// byte, and sorts it first; the others keep their order.
std::vector<AudioInputDevice> order_audio_inputs(std::vector<AudioInputDevice> devices,
                                                 const std::optional<std::string>& default_id);

}  // namespace mirel_audio
