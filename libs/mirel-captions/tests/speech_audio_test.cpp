#include "mirel_captions/speech_audio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace mirel_captions::whisper {
namespace {

mirel_audio::PcmTrack track(std::vector<int16_t> samples, uint32_t rate, uint16_t channels) {
  return mirel_audio::PcmTrack{std::move(samples), rate, channels};
}

TEST(ToMono16k, MixesChannelsAndResamples) {
  // Stereo 48 kHz, 4.8 s: 76,800 output samples, each the average of three frames.
  std::vector<int16_t> stereo(48000 * 48 / 10 * 2);
  for (size_t i = 0; i < stereo.size(); i += 2) {
    stereo[i] = 16384;
    stereo[i + 1] = 0;
  }
  const auto down = to_mono_16k(track(stereo, 48000, 2));
  ASSERT_EQ(down.size(), 76'800u);
  EXPECT_FLOAT_EQ(down[100], 0.25f);

  // Mono 8 kHz, 1 s: 16,000 samples, each input sample twice.
  std::vector<int16_t> mono(8000);
  for (size_t i = 0; i < mono.size(); ++i) mono[i] = static_cast<int16_t>(i);
  const auto up = to_mono_16k(track(mono, 8000, 1));
  ASSERT_EQ(up.size(), 16'000u);
  EXPECT_FLOAT_EQ(up[6], 3.0f / 32768.0f);
  EXPECT_FLOAT_EQ(up[7], 3.0f / 32768.0f);

  // 16 kHz passes through after the mix; a trailing partial frame is dropped; 0 channels count as 1.
  const auto same = to_mono_16k(track({32767, -32768, 100}, 16000, 2));
  ASSERT_EQ(same.size(), 1u);
  EXPECT_FLOAT_EQ(same[0], -1.0f / 65536.0f);
  EXPECT_EQ(to_mono_16k(track({1, 2, 3}, 0, 0)).size(), 3u);
  EXPECT_TRUE(to_mono_16k(track({}, 44100, 2)).empty());
}

TEST(DropSilentCues, RemovesWordsBelowTheThreshold) {
  std::vector<float> samples(16000 * 4, 0.0f);
  for (size_t i = 0; i < 16000; ++i) samples[i] = 0.0031f;      // 0..1 s loud enough
  for (size_t i = 16000; i < 32000; ++i) samples[i] = 0.0029f;  // 1..2 s too quiet
  samples[40000] = std::numeric_limits<float>::quiet_NaN();     // inside 2.5 s
  std::vector<TranscriptSegment> words{{"loud", 0.0, 1.0},     {"quiet", 1.0, 2.0}, {"nan", 2.4, 2.6},
                                       {"empty", 3.0, 3.0},    {"past", 9.0, 10.0}, {"backwards", 1.5, 1.2},
                                       {"negative", -1.0, 0.5}};
  drop_silent_cues(words, samples);
  std::vector<std::string> kept;
  for (const auto& w : words) kept.push_back(w.text);
  EXPECT_EQ(kept, (std::vector<std::string>{"loud", "empty", "past", "backwards", "negative"}));
}

TEST(OffsetTranscriptSegments, MovesByTheTrackOffsetAndNumbersFromOne) {
  const auto captions = offset_transcript_segments({{"gone", 1.0, 1.5}, {"kept", 1.5, 3.0}, {"next", 3.0, 4.0}}, -2.0);
  ASSERT_EQ(captions.size(), 2u);
  EXPECT_EQ(captions[0].id, 1u);
  EXPECT_EQ(captions[0].text, "kept");
  EXPECT_EQ(captions[0].range.start, 0.0);
  EXPECT_EQ(captions[0].range.end, 1.0);
  EXPECT_EQ(captions[0].range.fade_in, 0.0);
  EXPECT_FALSE(captions[0].translation);
  EXPECT_EQ(captions[1].id, 2u);
  EXPECT_EQ(captions[1].range.start, 1.0);
}

}  // namespace
}  // namespace mirel_captions::whisper
