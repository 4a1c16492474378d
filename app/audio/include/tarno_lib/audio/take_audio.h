#pragma once
// Where a take keeps its audio and how a track's clean-up settings select the file to play. Every
// consumer of a take's audio loads it through load_track.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "mirel_audio/mixer.h"
#include "mirel_audio/pcm_track.h"
#include "mirel_platform/result.h"
#include "mirel_project/media.h"

namespace tarno_lib::audio {

using mirel_project::AudioTrack;

// The track with its clean-up applied (file names by mirel_project::audio_track_file_name). A cleaned result is cached
// next to the recording (through a "wav.part" file) and reused while it is not older than the recording; a broken cache
// or an unwritable folder only costs a warning. One process-wide lock serialises every clean-up.
mirel_platform::Result<mirel_audio::PcmTrack> load_track(const std::filesystem::path& folder, const AudioTrack& track);

// Copies each track's recording and, when cleaned, its cached file when they exist (a folder in
// their place counts as none). Each must be a regular file: a link or a special file is refused.
// Errors read "audio: " + cause; files already copied stay.
mirel_platform::Status copy_tracks(const std::filesystem::path& from, const std::filesystem::path& to,
                                   std::span<const AudioTrack> tracks);

// "#audio-not-recorded {"detail":"a; b"}" for the failures of a take's sources, none without any.
std::optional<std::string> not_recorded_warning(std::span<const std::string> failures);

// A loaded track ready to mix; mix() refers to pcm, so keep this alive while mixing.
struct LoadedMixTrack {
  mirel_audio::PcmTrack pcm;
  float gain = 1.0f;
  double offset = 0.0;
  mirel_audio::MixTrack mix() const { return {&pcm, gain, offset}; }
};

// Steps through the records from cursor: skips muted tracks and gains not above 0, loads the next
// audible one (a failed load is logged and skipped) and yields it with its gain clamped to 0..4.
std::optional<LoadedMixTrack> next_mix_track(std::span<const AudioTrack> tracks, size_t& cursor,
                                             const std::filesystem::path& folder);

}  // namespace tarno_lib::audio
