#pragma once
// The mix and clean-up settings of one recorded track of a take, as the project stores them.

#include "mirel_audio/audio_source.h"

namespace tarno_lib::audio {

struct AudioTrack {
  mirel_audio::AudioSource kind = mirel_audio::AudioSource::Mic;
  double offset = 0.0;  // seconds the track is shifted by on the take's timeline
  float gain = 1.0f;
  bool muted = false;
  bool denoise = false;
  bool level = false;
};

}  // namespace tarno_lib::audio
