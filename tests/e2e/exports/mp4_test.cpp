// MP4 exports of an edited take through the real executable's page bridge, read back by ffprobe and
// ffmpeg: codec, size, frame count, duration, the AAC stream, the clicks and tones where the edits
// put them; a cancelled export and one into a read-only folder leave the old file as it was.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "media_probe.h"
#include "mirel_testing/services.h"
#include "mirel_testing/support.h"
#include "read_only_folder.h"
#include "recorded_take.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using tarno_lib::testing::probe;
using tarno_lib::testing::rms;
using tarno_lib::testing::stream_of;
using tarno_lib::testing::tone_level;

TEST(Mp4, ThePageExportsAnEditedTakeAndCancelledOrFailedExportsKeepTheOldFile) {
  MIREL_REQUIRE_TEST_SERVICES();
  mirel_testing::TempDir home;
  const auto take = home / "take";
  const auto out = home / "out";
  // 6 s at 10 fps, frame i (4i, 60, 90) but for noise on the right; a cut [1, 2] and a speed region [3, 5] at 2x leave
  // 4 s. Clicks at 0.5 s, 1.5 s (in the cut) and 3.2 s (output 2.1 s). The mic plays 440 Hz at source [2.2, 2.8]
  // (output [1.2, 1.8]), system audio 1000 Hz at source [5.3, 5.9] (output [3.3, 3.9]).
  mirel_project::Project project;
  project.cuts = {{1, 2}};
  project.speed_regions = {{3, 5, 2}};
  project.click_sound = true;
  for (const double t : {0.5, 1.5, 3.2}) project.events.push_back({mirel_project::InputEvent::Click{t, {0.5, 0.5}}});
  mirel_project::AudioTrack mic;
  mic.kind = mirel_project::AudioSource::mic;
  mirel_project::AudioTrack system;
  system.kind = mirel_project::AudioSource::system;
  project.audio = {mic, system};
  e2e::record_take(
      take, 640, 360, 6, 10,
      [](int i, uint8_t* p, uint32_t x, uint32_t y) {
        p[0] = 90, p[1] = 60, p[2] = uint8_t(4 * i), p[3] = 255;
        // Noise in the right quarter, so an encoder has work to do and a cancel arrives in time.
        if (x >= 480) p[0] = p[1] = p[2] = uint8_t((x * 7919u + y * 104729u + uint32_t(i) * 15485863u) >> 3);
      },
      project);
  tarno_lib::testing::write_wav(take / "mic.wav", tarno_lib::testing::tone_track(6, 440, {{2.2, 2.8}}));
  tarno_lib::testing::write_wav(take / "system.wav", tarno_lib::testing::tone_track(6, 1000, {{5.3, 5.9}}));

  std::filesystem::create_directories(out / "read-only");
  mirel_testing::write_file(out / "kept.mp4", "the previous export");
  mirel_testing::write_file(out / "read-only" / "kept.mp4", "the previous export");
  tarno_lib::testing::ReadOnlyFolder read_only(out / "read-only");
  ASSERT_TRUE(read_only.active());

  e2e::Instance app(home);
  const json steps = e2e::run_check(app, home, "mp4", out);
  ASSERT_EQ(steps.size(), 11u) << steps.dump();
  const auto answer = [&](size_t i) { return steps.at(i).at(1); };
  ASSERT_TRUE(answer(0).contains("ok")) << answer(0);
  EXPECT_EQ(answer(1), json::parse(R"({"ok":{"h264":true,"hevc":true}})"));

  // H.264 at the take's size with progress (1, 121) ... (121, 121); HEVC narrowed to 320.
  struct Expected {
    size_t step;
    const char* file;
    const char* codec;
    int width, height;
  };
  for (const Expected& e :
       {Expected{2, "take.mp4", "h264", 640, 360}, Expected{4, "take-hevc.mp4", "hevc", 320, 180}}) {
    SCOPED_TRACE(e.codec);
    const auto file = out / e.file;
    ASSERT_TRUE(answer(e.step).contains("ok")) << answer(e.step) << app.log();
    EXPECT_EQ(answer(e.step)["ok"],
              json({{"codec", e.codec}, {"bytes", std::filesystem::file_size(file)}, {"audio", true}}));
    EXPECT_EQ(answer(e.step + 1), json::parse(R"({"count":121,"first":[1,121],"last":[121,121]})"));

    const auto probed = probe(file);
    const auto* video = stream_of(probed, "video");
    const auto* audio = stream_of(probed, "audio");
    ASSERT_TRUE(video && audio) << probed.dump();
    EXPECT_EQ((*video)["codec_name"], e.codec);
    EXPECT_EQ((*video)["width"], e.width);
    EXPECT_EQ((*video)["height"], e.height);
    EXPECT_EQ((*video)["nb_read_frames"], "120");
    EXPECT_NEAR(std::stod((*video)["duration"].get<std::string>()), 4.0, 0.001);
    EXPECT_EQ((*video)["color_space"], "bt709");
    EXPECT_EQ((*video)["color_range"], "tv");
    EXPECT_EQ((*audio)["codec_name"], "aac");
    EXPECT_EQ((*audio)["sample_rate"], "48000");
    EXPECT_NEAR(std::stod((*audio)["duration"].get<std::string>()), 4.0, 0.03);

    // Output 0.5 s shows source 0.5 s (frame 5), 1.5 s source 2.5 s (25), 2.5 s source 4 s (40) and
    // 3.5 s source 5.5 s (55); looked at left of the middle, away from the pointer.
    const std::string rgb = tarno_lib::testing::decoded_video(file, "rgb24");
    const size_t frame_bytes = size_t(e.width) * e.height * 3;
    ASSERT_EQ(rgb.size(), 120 * frame_bytes);
    for (const auto& [frame, stored] : {std::pair{15, 5}, std::pair{45, 25}, std::pair{75, 40}, std::pair{105, 55}}) {
      const auto* middle = reinterpret_cast<const uint8_t*>(rgb.data()) + frame * frame_bytes +
                           (size_t(e.height / 2) * e.width + e.width / 4) * 3;
      EXPECT_NEAR(middle[0], 4 * stored, 5) << "frame " << frame;
      EXPECT_NEAR(middle[1], 60, 5) << "frame " << frame;
      EXPECT_NEAR(middle[2], 90, 5) << "frame " << frame;
    }

    const auto samples = tarno_lib::testing::decoded_audio(file);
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

  // Cancelled after its first frame: the answer says so, fewer than all frames were written and
  // the file that was there is untouched.
  EXPECT_EQ(answer(6), json::parse(R"({"error":"#job-cancelled"})"));
  EXPECT_LT(answer(7)["count"].get<int>(), 241) << answer(7);
  EXPECT_EQ(answer(8), json::parse(R"({"ok":null})"));
  EXPECT_TRUE(mirel_testing::read_file(out / "kept.mp4") == "the previous export");

  // The read-only folder refuses the temporary file before any frame.
  ASSERT_TRUE(answer(9).contains("error")) << answer(9);
  EXPECT_EQ(answer(9)["error"].get<std::string>().rfind(R"(#file-not-saved {"cause":"no-permission")", 0), 0u)
      << answer(9);
  EXPECT_EQ(answer(10)["count"], 0);
  EXPECT_TRUE(mirel_testing::read_file(out / "read-only" / "kept.mp4") == "the previous export");

  // Nothing else in the folders: no temporary file is left behind.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(out))
    names.push_back(std::filesystem::relative(entry.path(), out).string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names,
            (std::vector<std::string>{"kept.mp4", "read-only", "read-only/kept.mp4", "take-hevc.mp4", "take.mp4"}));

  EXPECT_TRUE(app.screenshot_painted("exports-check-mp4"));
}

}  // namespace
