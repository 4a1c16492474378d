// The engine as the editor's set-up meets it, in the real executable under the test services.

#include <gtest/gtest.h>

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "mirel_testing/played_sound.h"
#include "mirel_testing/services.h"
#include "support/app_instance.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A tone played into the null sink that feeds the virtual microphone, for as long as the object lives.
class Tone {
 public:
  explicit Tone(const fs::path& folder) : m_sound("micfeed", make(folder)) {}

 private:
  static fs::path make(const fs::path& folder) {
    const fs::path wav = folder / "tone.wav";
    e2e::capture(fmt::format("sox -n -r 48000 -c 1 {} synth 30 sine 440 vol 0.5 2>&1", wav.string()));
    return wav;
  }
  mirel_testing::PlayedSound m_sound;
};

TEST(Engine, TheSetUpViewMeetsARunningEngine) {
  MIREL_REQUIRE_TEST_SERVICES();
  mirel_testing::TempDir home;
  Tone tone(home.path());
  e2e::Instance app(home);
  // The sound server of the test services listens in their runtime folder, not in the instance's.
  app.set_env("PULSE_SERVER", fmt::format("unix:{}/pulse/native", std::getenv("XDG_RUNTIME_DIR")));
  app.launch(ENGINE_CHECK_EXE);

  auto line = app.wait_log("page event engine://check: ", 60s);
  ASSERT_TRUE(line) << app.log();
  auto r = nlohmann::json::parse(line->substr(line->find('{')));

  ASSERT_TRUE(r["engine_health"].contains("ok")) << r["engine_health"];
  EXPECT_TRUE(r["engine_health"]["ok"]["gpu"].is_boolean());

  // PulseAudio's virtual microphone is listed, the default one first, and system audio can be taken.
  const auto devices = r["list_audio_devices"].value("ok", nlohmann::json());
  ASSERT_TRUE(devices.is_object() && devices["inputs"].is_array()) << r.dump();
  ASSERT_FALSE(devices["inputs"].empty());
  EXPECT_EQ(devices["inputs"][0]["id"], "vmic");
  EXPECT_EQ(devices["inputs"][0]["is_default"], true);
  EXPECT_EQ(devices["has_output"], true);

  EXPECT_EQ(r["set_capture_fps"]["error"],
            "invalid args `fps` for command `set_capture_fps`: invalid value: integer `-1`, expected u32");
  EXPECT_EQ(r["set_take_defaults"], (nlohmann::json{{"ok", nullptr}}));
  EXPECT_EQ(r["set_region"]["error"], "set_region: provide all of x, y, w, h, or none for full screen");

  // Pictures of the synthetic camera, as JPEG, while the preview runs, and none once it is off.
  EXPECT_EQ(r["set_camera_preview"], (nlohmann::json{{"ok", nullptr}}));
  EXPECT_GT(r["preview_picture"]["bytes"].get<int>(), 100);
  EXPECT_EQ(r["preview_picture"]["first"], (nlohmann::json{255, 216, 255}));
  EXPECT_EQ(r["frame_after_off"], 0);

  // The meter rises while the tone reaches the microphone.
  EXPECT_EQ(r["set_mic_check"], (nlohmann::json{{"ok", nullptr}}));
  EXPECT_GT(r["loudest"].get<double>(), 0.0) << r.dump();
  EXPECT_EQ(r["mic_check_off"], (nlohmann::json{{"ok", nullptr}}));
}

}  // namespace
