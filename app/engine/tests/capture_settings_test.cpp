#include "tarno_lib/engine/capture_settings.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tarno_lib/engine/testing/test_engine.h"

namespace tarno_lib::engine {
namespace {

TEST(CaptureSettings, SettersClampAndReplaceWhole) {
  auto core = testing::test_engine();
  for (auto [given, stored] : {std::pair{0u, 10u}, {9u, 10u}, {60u, 60u}, {120u, 120u}, {121u, 120u}}) {
    set_capture_fps(*core, given);
    EXPECT_EQ(core->fps.load(), stored) << given;
  }
  for (auto [given, stored] : {std::pair{0.5, 1.0}, {9.0, 4.0}, {2.25, 2.25}}) {
    set_zoom_amount(*core, given);
    EXPECT_EQ(core->zoom_amount.get(), stored) << given;
  }
  set_capture_cursor(*core, false, true);
  EXPECT_FALSE(core->capture_cursor.load());
  EXPECT_TRUE(core->smooth_cursor.load());
  set_capture_cursor(*core, true, std::nullopt);
  EXPECT_FALSE(core->smooth_cursor.load());
  set_capture_audio(*core, true, "alsa_input.usb", false);
  set_capture_audio(*core, true, std::nullopt, true);
  EXPECT_EQ(core->audio.get(), (AudioSettings{std::nullopt, true, true}));
  set_capture_camera(*core, true, "/dev/video2");
  EXPECT_EQ(core->camera.get(), (CameraSettings{"/dev/video2", true}));
}

TEST(CaptureSettings, TakeDefaultsInBothForms) {
  struct Case {
    const char* json;
    std::optional<TakeDefaults> read;
    const char* error;
  };
  const Case cases[] = {
      {R"({"clicks": true, "keys": false, "frame": "studio", "denoise": true, "other": 1})",
       TakeDefaults{true, false, "studio", true}, ""},
      {R"([true, false, "none", true])", TakeDefaults{true, false, "none", true}, ""},
      {R"({"clicks": true, "keys": false, "frame": "none"})", std::nullopt, "missing field `denoise`"},
      {R"([true, false, "none"])", std::nullopt, "invalid length 3, expected struct TakeDefaults with 4 elements"},
      {R"([true, false, "none", true, 1])", std::nullopt, "invalid length 5, expected fewer elements in array"},
      {R"({"clicks": 1, "keys": false, "frame": "none", "denoise": true})", std::nullopt,
       "invalid type: integer `1`, expected a boolean"},
      {R"("studio")", std::nullopt, "invalid type: string \"studio\", expected struct TakeDefaults"},
  };
  for (const Case& c : cases) {
    auto read = read_take_defaults(nlohmann::json::parse(c.json));
    if (c.read) {
      ASSERT_TRUE(read) << c.json << ": " << read.error();
      EXPECT_EQ(*read, *c.read) << c.json;
    } else {
      ASSERT_FALSE(read) << c.json;
      EXPECT_EQ(read.error(), c.error) << c.json;
    }
  }
}

TEST(CaptureTarget, RegionChecks) {
  auto core = testing::test_engine();
  struct Case {
    RegionRequest region;
    const char* error;
  };
  // Without a display chosen any region of 8 x 8 or more goes.
  EXPECT_TRUE(set_region(*core, RegionRequest{5000, 5000, 8, 8}));
  select_monitor(*core, MonitorTarget{"DP-1", 0, 0, 1920, 1080});
  const Case cases[] = {
      {{0, 0, 7, 100}, "capture region is empty"},
      {{0, 0, 100, 7}, "capture region is empty"},
      {{1915, 0, 100, 100}, "capture region 100×100 at (1915, 0) is outside the 1920×1080 monitor"},
      {{0, 5000, 100, 100}, "capture region 100×100 at (0, 5000) is outside the 1920×1080 monitor"},
      {{2147483640u, 0, 100, 100}, "capture region 100×100 at (2147483640, 0) is outside every display"},
      {{4294967295u, 4294967295u, 4294967295u, 8},
       "capture region 4294967295×8 at (4294967295, 4294967295) is "
       "outside every display"},
  };
  ASSERT_TRUE(set_region(*core, RegionRequest{1912, 0, 100, 100}));
  for (const Case& c : cases) {
    auto refused = set_region(*core, c.region);
    ASSERT_FALSE(refused) << c.error;
    EXPECT_EQ(refused.error(), c.error);
    EXPECT_EQ(core->region.get(), (CaptureRegion{1912, 0, 100, 100}));  // nothing stored on an error
  }
  EXPECT_EQ(*set_region(*core, std::nullopt), std::nullopt);
  EXPECT_FALSE(core->region.get());
}

TEST(CaptureTarget, WindowAndDisplayChoices) {
  auto core = testing::test_engine();
  ASSERT_TRUE(set_region(*core, RegionRequest{0, 0, 100, 100}));
  const MonitorTarget display{"HDMI-1", 1920, 0, 2560, 1440};
  EXPECT_EQ(select_window(*core, WindowTarget{0x42, 2000, 10, 7, 400}, display).error(), "capture window is too small");
  EXPECT_TRUE(core->region.get());
  ASSERT_TRUE(select_window(*core, WindowTarget{0x42, 2000, 10, 8, 8}, display));
  EXPECT_FALSE(core->region.get());
  EXPECT_EQ(core->monitor.get(), display);

  int probes = 0;
  auto probe = [&](const std::optional<std::string>&) {
    ++probes;
    return false;
  };
  EXPECT_TRUE(captures_window(*core, probe));  // a window is captured whatever the display can do
  EXPECT_EQ(probes, 0);
  // Choosing a display drops the window; a region set later leaves the target alone.
  select_monitor(*core, MonitorTarget{"DP-1", 0, 0, 1920, 1080});
  EXPECT_FALSE(core->window.get());
  std::optional<std::string> asked;
  EXPECT_TRUE(captures_window(*core, [&](const std::optional<std::string>& name) {
    asked = name;
    return true;
  }));
  EXPECT_EQ(asked, "DP-1");
  core->monitor.set(std::nullopt);
  asked = "unset";
  EXPECT_FALSE(captures_window(*core, [&](const std::optional<std::string>& name) {
    asked = name;
    return false;
  }));
  EXPECT_EQ(asked, std::nullopt);  // the primary display
}

}  // namespace
}  // namespace tarno_lib::engine
