#pragma once
// Stereo mix of a take's audible tracks laid onto the output timeline of an edit.

#include <cstdint>
#include <span>
#include <vector>

#include "mirel_audio/pcm_track.h"

namespace mirel_audio {

// One kept piece of the source timeline, in seconds; cut pieces carry an infinite speed.
struct KeptSegment {
  double start = 0.0;
  double end = 0.0;
  double speed = 1.0;
};

struct MixSegment {
  uint64_t out_start = 0;  // output frames, end exclusive
  uint64_t out_end = 0;
  double source_start = 0.0;  // seconds on the source timeline
  bool unit_speed = false;
};

struct MixPlan {
  std::vector<MixSegment> segments;  // ascending, non-overlapping, non-empty
  uint64_t total_frames = 0;
  uint32_t rate = 1;
};

// A track to mix; the mixer reads it in place and does not own it.
struct MixTrack {
  const PcmTrack* track = nullptr;
  float gain = 1.0f;    // 0 to 4
  double offset = 0.0;  // source time at which the track's frame 0 plays
};

MixPlan build_mix_segments(std::span<const KeptSegment> kept, uint32_t rate);

// 2 × frame_count interleaved samples (left, right) of output frames [first_frame, first_frame +
// frame_count). Windows are independent: any chunking gives the same samples.
std::vector<int16_t> mix_tracks(const MixPlan& plan, std::span<const MixTrack> tracks, uint64_t first_frame,
                                uint64_t frame_count);

}  // namespace mirel_audio
