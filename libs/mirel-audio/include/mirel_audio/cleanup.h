#pragma once
// The clean-up chain of a recorded track: mix down to mono, resample to 48 kHz, suppress noise,
// level the loudness, limit the peaks at -1 dBFS.

#include "mirel_audio/noise_suppressor.h"
#include "mirel_audio/pcm_track.h"

namespace mirel_audio {

inline constexpr uint32_t kCleanRate = 48'000;

// The cleaned track, always mono at 48 kHz. Uses make_noise_suppressor() when denoise is set.
PcmTrack denoise_track(const PcmTrack& track, bool denoise, bool level);
// The same chain with a given suppressor (used only when denoise is set).
PcmTrack denoise_track(const PcmTrack& track, bool denoise, bool level, NoiseSuppressor& suppressor);

}  // namespace mirel_audio
