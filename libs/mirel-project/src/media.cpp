#include "mirel_project/media.h"

#include "mirel_project/zoom.h"

namespace mirel_project {

const char* audio_source_name(AudioSource source) {
  return json_names<AudioSource>[static_cast<std::size_t>(source)].data();
}

std::string audio_recording_file_name(AudioSource source) { return std::string(audio_source_name(source)) + ".wav"; }

std::string audio_track_file_name(const AudioTrack& track) {
  std::string name = audio_source_name(track.kind);
  if (track.denoise && track.level)
    name += ".denoise-level";
  else if (track.denoise)
    name += ".denoise";
  else if (track.level)
    name += ".level";
  return name + ".wav";
}

double zoom_style_factor(ZoomStyle style) {
  switch (style) {
    case ZoomStyle::Snappy:
      return 0.55;
    case ZoomStyle::Slow:
      return 1.8;
    default:
      return 1.0;
  }
}

}  // namespace mirel_project
