// Derived values of the media and zoom records.

#include <gtest/gtest.h>

#include "mirel_project/media.h"
#include "mirel_project/zoom.h"

namespace mirel_project {
namespace {

TEST(AudioTrackFile, CleanedCopyNames) {
  struct Case {
    AudioSource kind;
    bool denoise;
    bool level;
    const char* file;
  };
  const Case cases[] = {{AudioSource::mic, false, false, "mic.wav"},
                        {AudioSource::mic, true, false, "mic.denoise.wav"},
                        {AudioSource::system, false, true, "system.level.wav"},
                        {AudioSource::mic, true, true, "mic.denoise-level.wav"}};
  for (const Case& c : cases) {
    AudioTrack track;
    track.kind = c.kind;
    track.denoise = c.denoise;
    track.level = c.level;
    EXPECT_EQ(audio_track_file_name(track), c.file);
  }
}

TEST(ZoomStyleFactor, PerStyle) {
  EXPECT_EQ(zoom_style_factor(ZoomStyle::Smooth), 1.0);
  EXPECT_EQ(zoom_style_factor(ZoomStyle::Snappy), 0.55);
  EXPECT_EQ(zoom_style_factor(ZoomStyle::Slow), 1.8);
}

}  // namespace
}  // namespace mirel_project
