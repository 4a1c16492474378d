#pragma once
// The audio the recogniser reads, the silence filter over its words, and the move of grouped
// segments onto the take's timeline.

#include <span>
#include <vector>

#include "mirel_audio/pcm_track.h"
#include "mirel_captions/transcript.h"
#include "mirel_project/media.h"

namespace mirel_captions::whisper {

inline constexpr int kSampleRate = 16000;

// Mono 32-bit floats in -1..1 at 16 kHz: frames summed over channels and divided by
// channels * 32768; other rates are resampled by averaging blocks (down) or repeating (up).
std::vector<float> to_mono_16k(const mirel_audio::PcmTrack& track);

// Removes, in place, every segment whose samples have a root mean square below 0.003 (or NaN).
// A segment covering no samples stays.
void drop_silent_cues(std::vector<TranscriptSegment>& segments, std::span<const float> samples);

// Captions with ids from 1, their times moved by the track's offset: segments ending at or before
// 0 are left out, starts are clamped at 0, fades 0, no translation.
std::vector<mirel_project::Caption> offset_transcript_segments(const std::vector<TranscriptSegment>& segments,
                                                               double offset);

}  // namespace mirel_captions::whisper
