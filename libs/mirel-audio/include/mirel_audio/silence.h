#pragma once
// Finds the quiet stretches of a track, measured against the track's own noise level.

#include <utility>
#include <vector>

#include "mirel_audio/pcm_track.h"

namespace mirel_audio {

struct SilenceParams {
  double min_silence = 0.5;      // seconds: shortest silence reported
  double padding = 0.0;          // seconds kept at each side of a silence
  double window = 0.03;          // seconds: analysis window
  float abs_threshold = 0.003f;  // RMS (full scale 1.0) below which a window is always quiet
  float noise_factor = 3.0f;     // multiple of the noise level that still counts as quiet
};

// Silent ranges (start, end) in seconds from the track's start, ascending and non-overlapping.
// Silence at the very start (with no padding) or reaching the end of the track is not reported.
std::vector<std::pair<double, double>> detect_silence(const PcmTrack& track, const SilenceParams& params);

}  // namespace mirel_audio
