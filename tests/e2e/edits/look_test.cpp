// Gives a take its look through the real executable's page bridge, then reads what the page got
// back: the track with python's wave module.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "media_probe.h"
#include "mirel_audio/wav.h"
#include "mirel_project/project_file.h"
#include "mirel_testing/services.h"
#include "mirel_testing/support.h"
#include "png_url.h"
#include "support/app_instance.h"
#include "tarno_lib/frame_store/frame_store_writer.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
namespace fs = std::filesystem;

constexpr uint32_t kWidth = 480;
constexpr uint32_t kHeight = 270;

// Frames at 0, 0.5 and 1 s of a dark screen with a green window at the lower left.
void write_frames(const fs::path& dir) {
  auto writer = tarno_lib::frame_store::create(dir);
  ASSERT_TRUE(writer) << writer.error();
  for (int i = 0; i < 3; ++i) {
    mirel_capture::CapturedFrame frame;
    frame.width = kWidth;
    frame.height = kHeight;
    frame.pixels.resize(size_t{kWidth} * kHeight * 4);
    for (uint32_t y = 0; y < kHeight; ++y) {
      for (uint32_t x = 0; x < kWidth; ++x) {
        const bool green = x >= 80 && x < 200 && y >= 150 && y < 230;
        uint8_t* px = &frame.pixels[(size_t{y} * kWidth + x) * 4];
        px[0] = green ? 80 : 52, px[1] = green ? 200 : 42, px[2] = 40, px[3] = 255;
      }
    }
    frame.timestamp = 7'000'000'000 + i * 500'000'000LL;
    ASSERT_TRUE(tarno_lib::frame_store::append_frame(*writer, std::move(frame)));
  }
  ASSERT_TRUE(tarno_lib::frame_store::finish(std::move(*writer)));
}

void write_bytes(const fs::path& file, const std::vector<uint8_t>& bytes) {
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

TEST(Look, ThePageGivesTheTakeItsLookAndTheTrackReadsBack) {
  MIREL_REQUIRE_TEST_SERVICES();
  mirel_testing::TempDir home;
  const fs::path take_dir = home / "take";
  const fs::path out = home / "out";
  fs::create_directories(out);
  write_frames(take_dir / "frames");
  mirel_audio::PcmTrack mic{std::vector<int16_t>(8000, 3000), 16000, 1};
  write_bytes(take_dir / "mic.wav", mirel_audio::wav_bytes(mic));
  std::ofstream(out / "notes.txt") << "not a picture";
  fs::create_directories(home / "config" / "com.tarno.desktop");
  std::ofstream(home / "config" / "com.tarno.desktop" / "prefs.json") << json{{"checkFolder", out.string()}}.dump();

  mirel_project::Project take;
  take.source = {(take_dir / "frames").string(), kWidth, kHeight, 30.0, 1.0};
  take.frame.background.value = mirel_project::Background::Solid{{0, 0, 0, 1}};
  take.audio = {{.kind = mirel_project::AudioSource::mic}};
  ASSERT_TRUE(mirel_project::save_project_file(home / "project.json", take));

  e2e::Instance app(home);
  app.set_env("TARNO_CHECK_PROJECT", (home / "project.json").string());
  app.set_env("TARNO_CHECK_TAKE_DIR", take_dir.string());
  app.launch(LOOK_CHECK_EXE);
  auto line = app.wait_log("page event look://check: ", 120s);
  ASSERT_TRUE(line) << app.log();
  const json steps = json::parse(line->substr(line->find('[')));
  ASSERT_EQ(steps.size(), 13u) << steps.dump();
  json answers;
  for (const auto& s : steps) answers[s[0].get<std::string>()] = s[1];
  for (const char* edit : {"set_background_preset", "set_frame_preset", "set_canvas_aspect", "set_mask_style"})
    EXPECT_EQ(answers[edit], json({{"ok", nullptr}})) << edit;
  EXPECT_EQ(answers["add_text"]["ok"], 1);
  EXPECT_EQ(answers["add_mask"]["ok"], 2);
  EXPECT_EQ(answers["set_background_image"]["error"], "That file isn't a picture Mirel can read.");

  const json& listed = answers["list_annotations"]["ok"];
  ASSERT_EQ(listed["texts"].size(), 1u) << listed;
  EXPECT_EQ(listed["texts"][0]["text"], "Look");
  EXPECT_EQ(listed["texts"][0]["pos"], json::parse("[0.5,0.8]"));
  ASSERT_EQ(listed["highlights"].size(), 1u) << listed;
  EXPECT_EQ(listed["highlights"][0]["shape"], "Mask");
  EXPECT_EQ(listed["highlights"][0]["mask_style"], "Pixelate");
  const json& state = answers["clip_state"]["ok"];
  EXPECT_EQ(state["frame_preset"], "studio");
  EXPECT_EQ(state["background_preset"], "ocean");
  EXPECT_EQ(answers["set_audio_track"]["ok"], nullptr);
  EXPECT_EQ(state["audio"][0]["gain"], 2.0) << state;

  // The track the page got is the recording as a WAV file a standard reader plays.
  ASSERT_TRUE(answers["audio_track"].contains("ok")) << answers["audio_track"];
  write_bytes(
      out / "mic.wav",
      mirel_platform::base64_decode(answers["audio_track"]["ok"].get<std::string>()).value_or(std::vector<uint8_t>{}));
  EXPECT_EQ(tarno_lib::testing::run_command(
                "python3 -c \"import wave,sys; w=wave.open(sys.argv[1]); print(w.getframerate(), w.getnchannels(), "
                "w.getsampwidth(), w.getnframes())\" " +
                tarno_lib::testing::quoted(out / "mic.wav")),
            "16000 1 2 8000\n");

  EXPECT_TRUE(app.screenshot_painted("look-check-page"));
}

}  // namespace
