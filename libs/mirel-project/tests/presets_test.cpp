// Crop normalisation and the backdrop presets.

#include <gtest/gtest.h>

#include <cmath>

#include "mirel_project/presets.h"

namespace mirel_project {
namespace {

TEST(NormalizeCrop, ClampsAndRecognisesTheWholeArea) {
  struct Case {
    CropRect in;
    std::optional<CropRect> out;
  };
  const Case cases[] = {
      {{0, 0, 1, 1}, std::nullopt},
      {{0.0005, 0.0008, 0.9995, 0.9991}, std::nullopt},
      {{0, 0, 0.999, 1}, std::nullopt},
      {{0, 0, 0.998, 1}, CropRect{0, 0, 0.998, 1}},
      {{0.9, 0.9, 0.5, 0.5}, CropRect{0.5, 0.5, 0.5, 0.5}},
      {{-0.2, 0.3, 0.01, 2.0}, CropRect{0, 0, 0.05, 1.0}},
      {{0.5, 0.5, 0.02, 0.02}, CropRect{0.5, 0.5, 0.05, 0.05}},
      {{0.002, 0, 1, 1}, std::nullopt},
      {{0.002, 0, 0.9, 1}, CropRect{0.002, 0, 0.9, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(normalize_crop(c.in), c.out) << c.in.x << "," << c.in.y;
}

TEST(BackgroundPresets, BuildAndMatch) {
  const auto ocean = background_for_preset("ocean");
  ASSERT_TRUE(ocean);
  EXPECT_EQ(*ocean, (Background{Background::Gradient{{0.13f, 0.42f, 0.72f, 1}, {0.03f, 0.1f, 0.24f, 1}, 45.0}}));
  for (const char* bad : {"Ocean", "", "image"}) EXPECT_FALSE(background_for_preset(bad)) << bad;

  for (const char* name : {"graphite", "slate", "teal", "dusk", "midnight", "ocean", "forest", "sunset", "sand",
                           "paper", "solid", "blur"}) {
    const auto bg = background_for_preset(name);
    ASSERT_TRUE(bg) << name;
    EXPECT_EQ(match_background_preset(*bg), name);
  }
  EXPECT_EQ(match_background_preset(Background{Background::Solid{{0.09f, 0.09f, 0.1f, 0.5f}}}), std::nullopt);
  EXPECT_EQ(match_background_preset(Background{Background::Blur{0.045}}), "blur");
  EXPECT_EQ(match_background_preset(Background{Background::Blur{0.05}}), std::nullopt);
  EXPECT_EQ(match_background_preset(Background{Background::Blur{std::nan("")}}), std::nullopt);
  EXPECT_EQ(match_background_preset(Background{Background::Image{""}}), std::nullopt);
  auto slate = std::get<Background::Gradient>(background_for_preset("slate")->value);
  slate.angle_deg = 90.0;
  EXPECT_EQ(match_background_preset(Background{slate}), std::nullopt);
}

}  // namespace
}  // namespace mirel_project
