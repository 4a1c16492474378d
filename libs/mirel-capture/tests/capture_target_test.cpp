#include "mirel_capture/capture_target.h"

#include <gtest/gtest.h>

#include "mirel_capture/monitors.h"
#include "window_capture.h"

namespace mirel_capture {
namespace {

TEST(CaptureRegion, SignedValuesThatCannotBeARegionAreRefused) {
  struct Case {
    int64_t x, y, w, h;
    const char* error;
  };
  const Case cases[] = {
      {-1, 0, 100, 100, "capture region has a negative position (-1, 0)"},
      {0, -20, 100, 100, "capture region has a negative position (0, -20)"},
      {0, 0, 0, 100, "capture region has no area (0x100)"},
      {0, 0, 100, -5, "capture region has no area (100x-5)"},
      {0, 0, 1ll << 33, 100, "capture region 0,0 8589934592x100 is out of range"},
  };
  for (const Case& c : cases) {
    auto region = capture_region(c.x, c.y, c.w, c.h);
    ASSERT_FALSE(region) << c.error;
    EXPECT_EQ(region.error(), c.error);
  }
  auto ok = capture_region(10, 20, 30, 40);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->x, 10u);
  EXPECT_EQ(ok->h, 40u);
}

TEST(CaptureRegion, ClampCutsToTheImageAndRefusesARegionStartingOutsideIt) {
  struct Case {
    CaptureRegion region;
    uint32_t x, y, w, h;
  };
  const Case cases[] = {
      {{0, 0, 4000, 3000}, 0, 0, 1920, 1080},        // larger than the display
      {{100, 50, 640, 480}, 100, 50, 640, 480},      // inside
      {{1900, 1000, 640, 480}, 1900, 1000, 20, 80},  // reaches past the corner
      {{1919, 1079, 1, 1}, 1919, 1079, 1, 1},        // the last pixel
  };
  for (const Case& c : cases) {
    auto crop = clamp_region(&c.region, 1920, 1080);
    ASSERT_TRUE(crop);
    EXPECT_EQ(*crop, (mirel_capture::CropRect{c.x, c.y, c.w, c.h}));
  }
  auto whole = clamp_region(nullptr, 800, 600);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->w, 800u);

  for (CaptureRegion outside : {CaptureRegion{1920, 0, 10, 10}, CaptureRegion{0, 1080, 10, 10},
                                CaptureRegion{4294967295u, 4294967295u, 640, 480}}) {
    auto crop = clamp_region(&outside, 1920, 1080);
    ASSERT_FALSE(crop);
    EXPECT_NE(crop.error().find("lies outside the 1920x1080 image"), std::string::npos);
  }
}

TEST(Monitors, ExactNameElseTheDisplayAtTheOriginElseAnError) {
  const std::vector<MonitorInfo> monitors = {
      {"HDMI-1", 1920, 0, 1280, 1024}, {"eDP-1", 0, 0, 1920, 1080}, {"DP-2", -1280, 0, 1280, 1024}};
  EXPECT_EQ(choose_monitor(monitors, "HDMI-1")->name, "HDMI-1");
  EXPECT_EQ(choose_monitor(monitors, "hdmi-1")->name, "eDP-1");  // byte for byte
  EXPECT_EQ(choose_monitor(monitors, std::nullopt)->name, "eDP-1");
  auto none = choose_monitor({{"far", 5000, 5000, 100, 100}}, std::nullopt);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "Failed to find the specified monitor.");
}

TEST(WindowCapture, MinimumUpdateIntervalIsTwoThirdsOfTheFrameInterval) {
  EXPECT_EQ(min_update_interval_100ns(60), 111111);
  EXPECT_EQ(min_update_interval_100ns(30), 222222);
  EXPECT_EQ(min_update_interval_100ns(0), 0);
}

}  // namespace
}  // namespace mirel_capture
