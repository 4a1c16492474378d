#pragma once
// Audio tracks, the camera bubble, the drawn pointer's style and captions.

#include <cstdint>
#include <optional>
#include <string>

#include "mirel_project/style.h"

namespace mirel_project {

enum class AudioSource { mic, system };

struct AudioTrack {
  AudioSource kind = AudioSource::mic;
  double offset = 0.0;
  float gain = 1.0f;
  bool muted = false;
  bool denoise = false;
  bool level = false;
  bool operator==(const AudioTrack&) const = default;
};

// "mic" or "system".
const char* audio_source_name(AudioSource source);

// The recording of a source in the take folder: "mic.wav" or "system.wav".
std::string audio_recording_file_name(AudioSource source);

// Whether the track plays a cleaned copy of its recording.
inline bool audio_track_is_cleaned(const AudioTrack& track) { return track.denoise || track.level; }

// The file the track plays: its recording, or a cleaned copy such as "mic.denoise-level.wav".
std::string audio_track_file_name(const AudioTrack& track);

enum class CameraCorner { top_left, top_right, bottom_left, bottom_right };
enum class CameraShape { circle, square, wide };

struct CameraOverlay {
  bool visible = true;
  CameraCorner corner = CameraCorner::bottom_right;
  float size = 0.28f;
  CameraShape shape = CameraShape::circle;
  bool mirror = true;
  double offset = 0.0;
  bool auto_place = true;
  bool operator==(const CameraOverlay&) const = default;
};

struct CursorStyle {
  float size = 1.5f;
  float smoothing = 0.05f;
  bool hide_idle = false;
  bool operator==(const CursorStyle&) const = default;
};

// Caption ids form their own space, apart from the annotation ids.
struct Caption {
  std::uint32_t id = 0;
  std::string text;
  TimeRange range;
  std::optional<std::string> translation;
  bool operator==(const Caption&) const = default;
};

}  // namespace mirel_project
