#pragma once
// Audio tracks, the camera bubble, the drawn pointer's style and captions.

#include <cstdint>
#include <optional>
#include <string>

#include "mirel_project/json_form.h"
#include "mirel_project/style.h"

namespace mirel_project {

enum class AudioSource { mic, system };
template <>
inline constexpr auto json_names<AudioSource> = names_of("mic", "system");

struct AudioTrack {
  AudioSource kind = AudioSource::mic;
  double offset = 0.0;
  float gain = 1.0f;
  bool muted = false;
  bool denoise = false;
  bool level = false;
  bool operator==(const AudioTrack&) const = default;
};
template <>
inline constexpr auto json_form<AudioTrack> = record_form<AudioTrack>(
    "AudioTrack", required_key("kind", &AudioTrack::kind), optional_key("offset", &AudioTrack::offset),
    optional_key("gain", &AudioTrack::gain), optional_key("muted", &AudioTrack::muted),
    optional_key("denoise", &AudioTrack::denoise), optional_key("level", &AudioTrack::level));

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
template <>
inline constexpr auto json_names<CameraCorner> = names_of("top-left", "top-right", "bottom-left", "bottom-right");
template <>
inline constexpr auto json_names<CameraShape> = names_of("circle", "square", "wide");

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
template <>
inline constexpr auto json_form<CameraOverlay> = record_form<CameraOverlay>(
    "CameraOverlay", optional_key("visible", &CameraOverlay::visible), optional_key("corner", &CameraOverlay::corner),
    optional_key("size", &CameraOverlay::size), optional_key("shape", &CameraOverlay::shape),
    optional_key("mirror", &CameraOverlay::mirror), optional_key("offset", &CameraOverlay::offset),
    optional_key("auto_place", &CameraOverlay::auto_place));

struct CursorStyle {
  float size = 1.5f;
  float smoothing = 0.05f;
  bool hide_idle = false;
  bool operator==(const CursorStyle&) const = default;
};
template <>
inline constexpr auto json_form<CursorStyle> = record_form<CursorStyle>(
    "CursorStyle", optional_key("size", &CursorStyle::size), optional_key("smoothing", &CursorStyle::smoothing),
    optional_key("hide_idle", &CursorStyle::hide_idle));

// Caption ids form their own space, apart from the annotation ids.
struct Caption {
  std::uint32_t id = 0;
  std::string text;
  TimeRange range;
  std::optional<std::string> translation;
  bool operator==(const Caption&) const = default;
};
template <>
inline constexpr auto json_form<Caption> = record_form<Caption>("Caption", required_key("id", &Caption::id),
                                                                required_key("text", &Caption::text),
                                                                required_key("range", &Caption::range),
                                                                optional_key("translation", &Caption::translation));

}  // namespace mirel_project
