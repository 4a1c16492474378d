#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "mirel_audio/wav.h"
#include "mirel_testing/support.h"
#include "tarno_lib/audio/take_audio.h"

namespace tarno_lib::audio {
namespace {

namespace fs = std::filesystem;
using mirel_audio::PcmTrack;
using mirel_project::AudioSource;

PcmTrack stereo_44k(double seconds) {
  PcmTrack t{{}, 44'100, 2};
  for (size_t i = 0; i < static_cast<size_t>(44'100 * seconds); ++i) {
    int16_t v = static_cast<int16_t>(3000 * std::sin(i * 0.05));
    t.samples.push_back(v);
    t.samples.push_back(v);
  }
  return t;
}

void write_track(const fs::path& path, const PcmTrack& t) {
  std::vector<uint8_t> bytes = mirel_audio::wav_bytes(t);
  mirel_testing::write_file(path, std::string(bytes.begin(), bytes.end()));
}

AudioTrack mic(bool denoise, bool level) { return AudioTrack{AudioSource::mic, 0.0, 1.0f, false, denoise, level}; }

TEST(TakeAudio, NoVariantReadsTheRecordingAndCachesNothing) {
  mirel_testing::TempDir dir;
  write_track(dir / "mic.wav", stereo_44k(0.5));
  auto t = load_track(dir.path(), mic(false, false));
  ASSERT_TRUE(t) << t.error();
  EXPECT_EQ(t->sample_rate, 44'100u);
  EXPECT_EQ(t->channels, 2);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}), 1);
  auto missing = load_track(dir.path(), AudioTrack{AudioSource::system});
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with("audio file: ")) << missing.error();
}

// A recording killed before its header was on the disk is an empty track, cleaned or not; one with
// a header and part of its sound gives that part; a damaged one of full size is still refused.
TEST(TakeAudio, ARecordingCutShortGivesTheSoundItHolds) {
  mirel_testing::TempDir dir;
  for (const char* bytes : {"", "RIFF"}) {
    mirel_testing::write_file(dir / "system.wav", bytes);
    for (bool denoise : {false, true}) {
      auto empty = load_track(dir.path(), AudioTrack{AudioSource::system, 0.0, 1.0f, false, denoise, false});
      ASSERT_TRUE(empty) << empty.error();
      EXPECT_EQ(empty->frames(), 0u);
      if (!denoise) EXPECT_EQ(empty->channels, 2);
    }
  }
  std::vector<uint8_t> cut = mirel_audio::wav_bytes(stereo_44k(0.5));
  cut.resize(cut.size() / 2 + 1);
  mirel_testing::write_file(dir / "mic.wav", std::string(cut.begin(), cut.end()));
  EXPECT_EQ(load_track(dir.path(), mic(false, false))->frames(), (cut.size() - mirel_audio::kWavHeaderSize) / 4);
  mirel_testing::write_file(dir / "mic.wav", std::string(100, 'x'));
  EXPECT_EQ(load_track(dir.path(), mic(false, false)).error(), "not a WAV file");
}

TEST(TakeAudio, CleanedTracksAreCachedReusedAndRebuilt) {
  mirel_testing::TempDir dir;
  write_track(dir / "mic.wav", stereo_44k(1.0));
  auto cleaned = load_track(dir.path(), mic(true, false));
  ASSERT_TRUE(cleaned) << cleaned.error();
  EXPECT_EQ(cleaned->sample_rate, 48'000u);
  EXPECT_EQ(cleaned->channels, 1);
  ASSERT_TRUE(fs::exists(dir / "mic.denoise.wav"));
  EXPECT_FALSE(fs::exists(dir / "mic.denoise.wav.part"));

  // A fresh cache is served as it is: replace it with a marker track.
  PcmTrack marker{{1, 2, 3}, 48'000, 1};
  write_track(dir / "mic.denoise.wav", marker);
  EXPECT_EQ(load_track(dir.path(), mic(true, false))->samples, marker.samples);

  // Another variant gets its own file; the first stays and serves again.
  ASSERT_TRUE(load_track(dir.path(), mic(true, true)));
  EXPECT_TRUE(fs::exists(dir / "mic.denoise-level.wav"));
  EXPECT_EQ(load_track(dir.path(), mic(true, false))->samples, marker.samples);

  // Older than the recording: rebuilt.
  fs::last_write_time(dir / "mic.denoise.wav", fs::last_write_time(dir / "mic.wav") - std::chrono::hours(1));
  EXPECT_EQ(load_track(dir.path(), mic(true, false))->samples, cleaned->samples);

  // Corrupt: rebuilt and replaced.
  mirel_testing::write_file(dir / "mic.denoise.wav", "garbage");
  EXPECT_EQ(load_track(dir.path(), mic(true, false))->samples, cleaned->samples);
  EXPECT_EQ(mirel_audio::read_wav(dir / "mic.denoise.wav")->samples, cleaned->samples);
}

TEST(TakeAudio, AnUnwritableCacheStillAnswersTheCleanedTrack) {
  mirel_testing::TempDir dir;
  write_track(dir / "mic.wav", stereo_44k(0.3));
  // A folder in the way of the temporary file makes every cache write fail, even for root.
  fs::create_directory(dir / "mic.level.wav.part");
  for (int i = 0; i < 2; ++i) {
    auto t = load_track(dir.path(), mic(false, true));
    ASSERT_TRUE(t) << t.error();
    EXPECT_EQ(t->samples.size(), 14'400u);
    EXPECT_FALSE(fs::exists(dir / "mic.level.wav"));
  }
}

TEST(TakeAudio, ConcurrentLoadsAgreeAndLeaveOneCache) {
  mirel_testing::TempDir dir;
  write_track(dir / "system.wav", stereo_44k(1.0));
  AudioTrack track{AudioSource::system, 0, 1, false, true, true};
  std::vector<PcmTrack> results(4);
  std::vector<std::thread> threads;
  for (auto& r : results) threads.emplace_back([&] { r = *load_track(dir.path(), track); });
  for (auto& t : threads) t.join();
  for (const auto& r : results) EXPECT_EQ(r.samples, results[0].samples);
  EXPECT_EQ(mirel_audio::read_wav(dir / "system.denoise-level.wav")->samples, results[0].samples);
}

TEST(TakeAudio, CopyTracksSkipsWhatWasNeverRecorded) {
  mirel_testing::TempDir dir;
  write_track(dir / "mic.wav", stereo_44k(0.1));
  write_track(dir / "mic.denoise.wav", PcmTrack{{1}, 48'000, 1});
  fs::create_directory(dir / "system.wav");  // a folder is not a track
  std::vector<AudioTrack> tracks = {mic(true, false), AudioTrack{AudioSource::system}};
  auto to = dir / "bundle" / "audio";
  ASSERT_TRUE(copy_tracks(dir.path(), to, tracks));
  EXPECT_TRUE(fs::exists(to / "mic.wav"));
  EXPECT_TRUE(fs::exists(to / "mic.denoise.wav"));
  EXPECT_FALSE(fs::exists(to / "system.wav"));

  mirel_testing::write_file(dir / "blocker", "x");
  auto failed = copy_tracks(dir.path(), dir / "blocker" / "audio", tracks);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("audio: ")) << failed.error();
}

TEST(TakeAudio, NotRecordedWarningJoinsTheFailures) {
  EXPECT_EQ(not_recorded_warning({}), std::nullopt);
  std::vector<std::string> failures = {"microphone unavailable (gone)", "audio write: \"disk\" full"};
  EXPECT_EQ(not_recorded_warning(failures),
            R"(#audio-not-recorded {"detail":"microphone unavailable (gone); audio write: \"disk\" full"})");
}

TEST(TakeAudio, MixTracksSkipSilentRecordsAndClampTheGain) {
  mirel_testing::TempDir dir;
  write_track(dir / "mic.wav", stereo_44k(0.1));
  std::vector<AudioTrack> tracks = {
      {AudioSource::mic, 0, 1, true},        // muted
      {AudioSource::mic, 0, 0},              // gain 0
      {AudioSource::mic, 0, -1},             // negative gain
      {AudioSource::mic, 0, std::nanf("")},  // NaN gain
      {AudioSource::system, 0, 1},           // never recorded: logged and skipped
      {AudioSource::mic, 1.5, 6},            // mixed at 4
  };
  size_t cursor = 0;
  auto next = next_mix_track(tracks, cursor, dir.path());
  ASSERT_TRUE(next);
  EXPECT_FLOAT_EQ(next->gain, 4.0f);
  EXPECT_DOUBLE_EQ(next->offset, 1.5);
  EXPECT_EQ(next->mix().track, &next->pcm);
  EXPECT_EQ(next_mix_track(tracks, cursor, dir.path()), std::nullopt);
}

}  // namespace
}  // namespace tarno_lib::audio
