#include "tarno_lib/export/mp4_export.h"

#include <gtest/gtest.h>
#include <mirel_testing/support.h>

#include "file_size_limit.h"
#include "media_probe.h"
#include "mirel_testing/log_capture.h"
#include "read_only_folder.h"
#include "test_take.h"

namespace tarno_lib::mp4 {
namespace {

using exports::ComposedSize;
using mirel_project::InputEvent;
using mirel_project::Project;
using mirel_testing::LogCapture;
using mirel_testing::read_file;
using mirel_testing::TempDir;
using mirel_testing::write_file;
using tarno_lib::testing::probe;
using tarno_lib::testing::rms;
using tarno_lib::testing::stream_of;
using tarno_lib::testing::tone_level;
using tarno_lib::testing::tone_track;
using tarno_lib::testing::write_wav;

TEST(Mp4ExportRules, EncoderSizeAndCodecChoice) {
  const ComposedSize hd{1920, 1080};
  EXPECT_EQ(encoder_size(hd, 1000), (ComposedSize{1000, 562}));
  EXPECT_EQ(encoder_size(hd, 1001), (ComposedSize{1000, 562}));
  EXPECT_EQ(encoder_size(hd, 0), hd);
  EXPECT_EQ(encoder_size(hd, 1920), hd);
  EXPECT_EQ(encoder_size(hd, std::nullopt), hd);
  EXPECT_EQ(encoder_size(hd, 3), (ComposedSize{2, 2}));

  EXPECT_EQ(codec_from(std::nullopt), Codec::H264);
  for (const char* hevc : {"hevc", "h265"}) EXPECT_EQ(codec_from(std::string(hevc)), Codec::Hevc) << hevc;
  for (const char* other : {"H265", "hevc ", "", "av1", "h264"})
    EXPECT_EQ(codec_from(std::string(other)), Codec::H264) << other;
  EXPECT_EQ(result_json({Codec::Hevc, 1234, true}), R"({"codec":"hevc","bytes":1234,"audio":true})");
}

TEST(Mp4ExportRules, ClicksAreMappedDroppedAndSpaced) {
  Project p;
  p.source.duration = 20;
  p.trim = mirel_project::Trim{1, 11};
  p.cuts = {{3, 5}};
  const auto click = [&](double t) { p.events.push_back({InputEvent::Click{t, {0.5, 0.5}}}); };
  // Before the trim; 0, 0.015 and 0.03 s after its start; inside the cut; at the cut's ends; after the end.
  for (const double t : {0.5, 1.0, 1.015, 1.03, 4.0, 3.0, 5.0, 6.0, 6.5, 15.0}) click(t);
  p.events.push_back({InputEvent::Move{1.5, {0.1, 0.1}}});
  const auto timeline = exports::kept_timeline(p);
  EXPECT_EQ(click_frames(p, timeline), (std::vector<uint64_t>{0, 1440, 96'000, 144'000, 168'000, 384'000}));
}

TEST(Mp4ExportRules, AudioWindowsEndAtEachFramesEnd) {
  EXPECT_EQ(audio_window_end(0, 60, 1'000'000), 800u);
  EXPECT_EQ(audio_window_end(1, 60, 1'000'000), 1600u);
  EXPECT_EQ(audio_window_end(0, 30, 1'000'000), 1600u);
  EXPECT_EQ(audio_window_end(2, 7, 1'000'000), 20'571u);  // 20571.43
  EXPECT_EQ(audio_window_end(5, 7, 1'000'000), 41'143u);  // 41142.86
  EXPECT_EQ(audio_window_end(99, 30, 50'000), 50'000u);
  EXPECT_EQ(audio_window_end(0, 0, 50'000), 50'000u);
}

TEST(Mp4ExportRules, ClickSoundAndItsOverlayAcrossWindows) {
  const auto& wave = click_wave();
  EXPECT_EQ(wave[0], 0);
  int peak = 0;
  for (size_t k = 0; k < kClickFrames; ++k) {
    ASSERT_EQ(wave[2 * k], wave[2 * k + 1]);
    peak = std::max(peak, std::abs(int{wave[2 * k]}));
  }
  EXPECT_GT(peak, 7000);
  EXPECT_LT(peak, 32767 * 0.4 * 0.75);
  // The sound decays: its last 100 frames are below 2.5 % of its peak.
  for (size_t k = kClickFrames - 100; k < kClickFrames; ++k) ASSERT_LT(std::abs(wave[2 * k]) * 40, peak) << k;

  // A click 300 frames before the end of an 800-frame window goes on in the next one, the same as in one window.
  const std::vector<uint64_t> clicks{500};
  std::vector<int16_t> whole(2 * 1600, 1000);
  overlay_clicks(whole, 0, clicks);
  std::vector<int16_t> first(2 * 800, 1000);
  std::vector<int16_t> second(2 * 800, 1000);
  overlay_clicks(first, 0, clicks);
  overlay_clicks(second, 800, clicks);
  first.insert(first.end(), second.begin(), second.end());
  EXPECT_EQ(first, whole);
  EXPECT_EQ(whole[2 * 499], 1000);
  EXPECT_EQ(whole[2 * 501], static_cast<int16_t>(1000.0F + 0.6F * wave[2]));
  // Loud samples are clamped to +-32767.
  std::vector<int16_t> loud(2 * 1200, 32767);
  overlay_clicks(loud, 0, std::vector<uint64_t>{0});
  EXPECT_EQ(*std::max_element(loud.begin(), loud.end()), 32767);
}

TEST(Mp4WriterChain, FallsBackAndLogsInOrder) {
  LogCapture::get().take_lines();
  std::vector<std::string> attempts;
  // Hardware never opens; software opens only without audio.
  const WriterFactory fake = [&](const WriterSettings& s) -> mirel_platform::Result<Mp4Writer> {
    attempts.push_back(std::string(s.encoders == Encoders::Hardware ? "hw" : "sw") + (s.audio ? "+audio" : ""));
    if (s.encoders == Encoders::Hardware) return std::unexpected(std::string("no device"));
    if (s.audio) return std::unexpected(std::string("AAC stream: broken"));
    return std::unexpected(std::string("video only reached"));
  };
  WriterSettings s;
  s.audio = true;
  EXPECT_EQ(open_mp4_writer(s, fake).error(), "video only reached");
  EXPECT_EQ(attempts, (std::vector<std::string>{"hw+audio", "sw+audio", "sw"}));
  EXPECT_EQ(LogCapture::get().take_lines(),
            (std::vector<std::string>{
                "tarno_lib::mp4::imp: hardware h264 setup failed (no device), using software",
                "tarno_lib::mp4::imp: MP4 with audio failed (AAC stream: broken), writing video only"}));

  attempts.clear();
  s.codec = Codec::Hevc;
  EXPECT_EQ(open_mp4_writer(s, fake).error(), "#mp4-codec-unavailable {\"codec\":\"hevc\"}");
  EXPECT_EQ(attempts, (std::vector<std::string>{"hw+audio", "sw+audio"}));
  attempts.clear();
  s.codec = Codec::H264;
  s.audio = false;
  EXPECT_EQ(open_mp4_writer(s, fake).error(), "video only reached");
  EXPECT_EQ(attempts, (std::vector<std::string>{"hw", "sw"}));
}

struct ExportTest : ::testing::Test {
  TempDir dir;
  std::filesystem::path take = dir / "take";
  std::filesystem::path out_dir = dir / "out";
  std::filesystem::path out = out_dir / "demo.mp4";
  tarno_lib::testing::TestHost host;
  std::vector<std::pair<uint32_t, uint32_t>> progress;

  void SetUp() override {
    TARNO_REQUIRE_COMPOSITOR();
    std::filesystem::create_directories(out_dir);
    host.dir = take;
  }

  // Stored frames at `fps` for `seconds`, each painted by `paint(i)`.
  void store(uint32_t w, uint32_t h, double seconds, double fps,
             const std::function<tarno_lib::testing::Painter(int)>& paint) {
    std::vector<tarno_lib::testing::StoredFrame> frames;
    for (int i = 0; i < static_cast<int>(seconds * fps); ++i) frames.push_back({i / fps, paint(i)});
    host.frames = tarno_lib::testing::make_store(take, w, h, host.start_tick, frames);
    ASSERT_TRUE(host.frames);
    host.project = tarno_lib::testing::plain_project(w, h, seconds);
  }

  mirel_platform::Result<Mp4ExportResult> run(Mp4ExportArgs args) {
    args.path = out;
    return export_mp4(host, args, [&](uint32_t done, uint32_t total) { progress.emplace_back(done, total); });
  }
};

TEST_F(ExportTest, AnEditedTakeWithAudioAndClicksPlaysAsEdited) {
  // 6 s; a cut [1, 2] and a speed region [3, 5] at 2x leave 4 s of output.
  store(160, 90, 6, 10, [](int i) { return tarno_lib::testing::solid_bgra(uint8_t(4 * i), 60, 90); });
  host.project.cuts = {{1, 2}};
  host.project.speed_regions = {{3, 5, 2}};
  host.project.click_sound = true;
  for (const double t : {0.5, 1.5, 3.2}) host.project.events.push_back({InputEvent::Click{t, {0.5, 0.5}}});
  mirel_project::AudioTrack mic;
  mic.kind = mirel_project::AudioSource::mic;
  mirel_project::AudioTrack system;
  system.kind = mirel_project::AudioSource::system;
  host.project.audio = {mic, system};
  // The mic plays 440 Hz at source [2.2, 2.8] (output [1.2, 1.8]); system audio 1000 Hz at source
  // [5.3, 5.9] (output [3.3, 3.9]).
  write_wav(take / "mic.wav", tone_track(6, 440, {{2.2, 2.8}}));
  write_wav(take / "system.wav", tone_track(6, 1000, {{5.3, 5.9}}));

  for (const auto& [codec, name] : {std::pair{"h264", "h264"}, std::pair{"h265", "hevc"}}) {
    progress.clear();
    Mp4ExportArgs args;
    args.fps = 30;
    args.codec = codec;
    auto result = run(args);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(codec_name(result->codec), std::string(name));
    EXPECT_TRUE(result->audio);
    EXPECT_EQ(result->bytes, std::filesystem::file_size(out));

    // 4 s at 30 fps: 120 frames, progress (1, 121) ... (121, 121).
    ASSERT_EQ(progress.size(), 121u);
    for (uint32_t i = 0; i < 121; ++i) ASSERT_EQ(progress[i], std::make_pair(i + 1, 121u));

    const auto probed = probe(out);
    const auto* video = stream_of(probed, "video");
    const auto* audio = stream_of(probed, "audio");
    ASSERT_TRUE(video && audio) << probed.dump();
    EXPECT_EQ((*video)["codec_name"], name);
    EXPECT_EQ((*video)["width"], 160);
    EXPECT_EQ((*video)["height"], 90);
    EXPECT_EQ((*video)["nb_read_frames"], "120");
    EXPECT_NEAR(std::stod((*video)["duration"].get<std::string>()), 4.0, 0.001);
    EXPECT_EQ((*audio)["codec_name"], "aac");
    EXPECT_EQ((*audio)["sample_rate"], "48000");
    EXPECT_NEAR(std::stod((*audio)["duration"].get<std::string>()), 4.0, 0.03);

    const auto samples = tarno_lib::testing::decoded_audio(out);
    // The clicks at output 0.5 and 2.1 s; the one inside the cut (it would be at 1.0 s) is gone.
    EXPECT_GT(rms(samples, 0.5, 0.52), 1000);
    EXPECT_GT(rms(samples, 2.1, 2.12), 1000);
    EXPECT_LT(rms(samples, 0.9, 1.1), 50);
    EXPECT_LT(rms(samples, 0.3, 0.48), 50);
    // The tones where they were put, and nowhere else.
    EXPECT_GT(tone_level(samples, 440, 1.3, 1.7), 2500);
    EXPECT_LT(tone_level(samples, 440, 2.0, 2.8), 100);
    EXPECT_GT(tone_level(samples, 1000, 3.4, 3.8), 2500);
    EXPECT_LT(tone_level(samples, 1000, 1.3, 1.7), 100);
  }
}

TEST_F(ExportTest, AudioOnlyWhenThereIsSomethingToHear) {
  store(64, 36, 1, 10, [](int) { return tarno_lib::testing::solid_bgra(10, 20, 30); });
  mirel_project::AudioTrack muted;
  muted.muted = true;
  host.project.audio = {muted};
  write_wav(take / "mic.wav", tone_track(1, 440, {{0, 1}}));
  host.project.events.push_back({InputEvent::Click{0.2, {0.5, 0.5}}});

  auto silent = run({});
  ASSERT_TRUE(silent) << silent.error();
  EXPECT_FALSE(silent->audio);
  EXPECT_EQ(stream_of(probe(out), "audio"), nullptr);

  host.project.click_sound = true;
  auto clicks = run({});
  ASSERT_TRUE(clicks) << clicks.error();
  EXPECT_TRUE(clicks->audio);
  const auto samples = tarno_lib::testing::decoded_audio(out);
  EXPECT_GT(rms(samples, 0.2, 0.22), 1000);
  EXPECT_LT(tone_level(samples, 440, 0.4, 0.9), 50);

  Mp4ExportArgs without;
  without.audio = false;
  auto asked_silent = run(without);
  ASSERT_TRUE(asked_silent);
  EXPECT_FALSE(asked_silent->audio);
}

TEST_F(ExportTest, ANarrowerWidthScalesTheFrames) {
  store(160, 90, 0.5, 10, [](int) { return tarno_lib::testing::solid_bgra(200, 20, 30); });
  Mp4ExportArgs args;
  args.width = 101;
  auto result = run(args);
  ASSERT_TRUE(result) << result.error();
  const auto probed = probe(out);
  const auto* video = stream_of(probed, "video");
  ASSERT_NE(video, nullptr);
  EXPECT_EQ((*video)["width"], 100);
  EXPECT_EQ((*video)["height"], 56);
}

TEST_F(ExportTest, CancelledAndFailedExportsKeepTheOldFile) {
  store(64, 36, 4, 10, [](int i) { return tarno_lib::testing::solid_bgra(uint8_t(i), 0, 0); });
  write_file(out, "the previous export");
  LogCapture::get().take_lines();
  // A cancel given before the export starts does not count.
  host.cancel = true;
  Mp4ExportArgs args;
  int seen = 0;
  args.path = out;
  auto cancelled = export_mp4(host, args, [&](uint32_t done, uint32_t) {
    if (++seen == 1) {
      EXPECT_FALSE(host.cancel);
    }
    if (done == 10) host.cancel = true;
  });
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error(), "#job-cancelled");
  EXPECT_LT(seen, 120);
  EXPECT_EQ(read_file(out), "the previous export");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out_dir), {}), 1);

  {
    tarno_lib::testing::ReadOnlyFolder read_only(out_dir);
    ASSERT_TRUE(read_only.active());
    auto failed = run({});
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().starts_with("create MP4 writer: ")) << failed.error();
  }
  EXPECT_EQ(read_file(out), "the previous export");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out_dir), {}), 1);
  const auto logged = LogCapture::get().take_lines();
  EXPECT_NE(std::find(logged.begin(), logged.end(), "tarno_lib::session: MP4 export failed: #job-cancelled"),
            logged.end());
}

// A full disk (here files may not grow past 100 kB) and a folder removed while the export writes end
// it at once, not after every frame was drawn; the old file stays and no partial file is left.
TEST_F(ExportTest, AFullDiskOrAVanishedFolderEndsTheExportAtOnce) {
  // 20 s of noise at 30 fps: 600 frames, some 20 MB.
  store(320, 180, 20, 10, [](int i) {
    return [i](std::vector<uint8_t>& px, uint32_t, uint32_t) {
      for (size_t k = 0; k < px.size(); ++k) px[k] = static_cast<uint8_t>((k * 7919u + i * 104729u) >> 3);
    };
  });
  write_file(out, "the previous export");
  Mp4ExportArgs args;
  args.fps = 30;

  auto full = [&] {
    tarno_lib::testing::FileSizeLimit limit(100'000);
    return run(args);
  }();
  ASSERT_FALSE(full);
  EXPECT_TRUE(full.error().ends_with(": File too large (os error 27)")) << full.error();
  // The encoder holds a few dozen frames back; far fewer than all were drawn.
  EXPECT_LT(progress.size(), 200u);
  EXPECT_EQ(read_file(out), "the previous export");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out_dir), {}), 1);

  // The folder goes once frame 4 is written: frame 5 is the last one.
  progress.clear();
  args.path = out;
  auto gone = export_mp4(host, args, [&](uint32_t done, uint32_t total) {
    progress.emplace_back(done, total);
    if (done == 5) std::filesystem::remove_all(out_dir);
  });
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), "encode frame 5: No such file or directory (os error 2)");
  EXPECT_EQ(progress.size(), 5u);
  EXPECT_FALSE(std::filesystem::exists(out_dir));
}

TEST_F(ExportTest, RefusalsBeforeAnyFile) {
  store(64, 36, 1, 10, [](int) { return tarno_lib::testing::solid_bgra(0, 0, 0); });
  host.gpu = nullptr;
  EXPECT_EQ(run({}).error(), "#gpu-unavailable");
  host.frames = tarno_lib::testing::make_store(dir / "empty", 64, 36, 0, {});
  EXPECT_EQ(run({}).error(), "#no-recording");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out_dir), {}), 0);
}

// A 60 s take with a white flash on screen and a click in the microphone every second (at s + 0.5):
// in the file, each click is heard within one frame of its flash, at the start as at the end.
TEST_F(ExportTest, PictureAndSoundStayInSyncForAMinute) {
  constexpr double kFps = 30;
  store(96, 54, 60, kFps, [](int i) {
    const bool flash = i % 30 >= 15 && i % 30 < 18;
    return tarno_lib::testing::solid_bgra(flash ? 255 : 0, flash ? 255 : 0, flash ? 255 : 0);
  });
  mirel_audio::PcmTrack mic;
  mic.sample_rate = 48000;
  mic.channels = 1;
  mic.samples.resize(60 * 48000);
  for (int s = 0; s < 60; ++s)
    for (int k = 0; k < 240; ++k) mic.samples[s * 48000 + 24000 + k] = static_cast<int16_t>(k % 2 ? 20000 : -20000);
  write_wav(take / "mic.wav", mic);
  host.project.audio = {mirel_project::AudioTrack{}};

  Mp4ExportArgs args;
  args.fps = 30;
  auto result = run(args);
  ASSERT_TRUE(result) << result.error();

  const std::string gray = tarno_lib::testing::decoded_video(out, "gray");
  const size_t frame_bytes = 96 * 54;
  ASSERT_EQ(gray.size(), 1800 * frame_bytes);
  const auto samples = tarno_lib::testing::decoded_audio(out);
  ASSERT_GE(samples.size(), size_t{2 * 59 * 48000});
  for (int s = 0; s < 60; ++s) {
    // The first bright frame and the first loud sample after s.
    size_t frame = static_cast<size_t>(s * kFps);
    while (frame < 1800 && static_cast<uint8_t>(gray[frame * frame_bytes + frame_bytes / 2]) < 128) ++frame;
    size_t sample = static_cast<size_t>(s * 48000);
    while (2 * sample < samples.size() && std::abs(samples[2 * sample]) < 8000) ++sample;
    const double picture = frame / kFps;
    const double sound = sample / 48000.0;
    EXPECT_LE(std::abs(picture - sound), 1.0 / kFps)
        << "second " << s << ": picture " << picture << ", sound " << sound;
  }
}

}  // namespace
}  // namespace tarno_lib::mp4
