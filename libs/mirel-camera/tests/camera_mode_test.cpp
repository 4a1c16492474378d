#include <gtest/gtest.h>

#include <cmath>

#include "mirel_camera/camera_mode.h"

namespace mirel_camera {
namespace {

CameraMode mode(uint32_t width, uint32_t height, double fps, uint32_t tag = 0) { return {fps, width, height, 0, tag}; }

TEST(CameraMode, ChoiceTable) {
  struct Case {
    const char* what;
    std::vector<CameraMode> modes;
    uint32_t width;
    double fps;
  };
  const std::vector<Case> cases = {
      {"the widest up to 960 wins", {mode(1920, 1080, 30), mode(1280, 720, 30), mode(640, 480, 30)}, 640, 30},
      {"24 fps or more beats a slower rate", {mode(1280, 720, 30), mode(1280, 720, 15)}, 1280, 30},
      {"among slow modes the widest up to 960", {mode(320, 240, 15), mode(960, 540, 15), mode(1280, 720, 15)}, 960, 15},
      {"closest to 30 wins", {mode(1280, 720, 29.97), mode(1280, 720, 30)}, 1280, 30},
      {"23.5 counts as fast", {mode(640, 480, 23.5), mode(960, 540, 20)}, 640, 23.5},
      {"among wide ones the narrowest", {mode(1920, 1080, 30), mode(1280, 720, 30)}, 1280, 30},
      {"60 and 30 fps: 30 is closer", {mode(640, 480, 60), mode(640, 480, 30)}, 640, 30},
      {"a NaN rate ranks as not fast", {mode(640, 480, std::nan("")), mode(320, 240, 25)}, 320, 25},
  };
  for (const Case& c : cases) {
    auto chosen = choose_camera_mode(c.modes);
    ASSERT_TRUE(chosen) << c.what;
    EXPECT_EQ(chosen->width, c.width) << c.what;
    EXPECT_EQ(chosen->fps, c.fps) << c.what;
  }
}

TEST(CameraMode, TiesGoToTheLaterModeAndEmptyGivesNone) {
  std::vector<CameraMode> modes = {mode(640, 480, 30, 1), mode(640, 480, 30, 2)};
  EXPECT_EQ(choose_camera_mode(modes)->pixel_format, 2u);
  EXPECT_FALSE(choose_camera_mode({}));
}

TEST(CameraMode, PackedRates) {
  EXPECT_DOUBLE_EQ(fps_of_packed_rate(pack_rate(30000, 1001)), 30000.0 / 1001.0);
  EXPECT_EQ(fps_of_packed_rate(pack_rate(25, 0)), 25.0);  // a denominator below 2 counts as 1
  EXPECT_EQ(fps_of_packed_rate(pack_rate(25, 1)), 25.0);
}

TEST(CameraMode, OutputSizeTable) {
  struct Case {
    uint32_t width, height;
    PictureSize out;
  };
  const std::vector<Case> cases = {
      {640, 480, {640, 480}}, {960, 721, {960, 721}}, {1280, 720, {960, 540}}, {1920, 1080, {960, 540}},
      {1000, 3, {960, 2}},    {4000, 1, {960, 2}},    {1281, 721, {960, 540}}, {961, 1001, {960, 998}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(camera_output_size(c.width, c.height), c.out) << c.width << "x" << c.height;
  }
}

}  // namespace
}  // namespace mirel_camera
