#include "mirel_encode/downscale.h"

#include <gtest/gtest.h>

#include <random>

namespace mirel_encode {
namespace {

RgbaFrame random_frame(uint32_t w, uint32_t h, uint32_t seed) {
  std::mt19937 rng(seed);
  RgbaFrame f{std::vector<uint8_t>(size_t{w} * h * 4), w, h};
  for (auto& b : f.pixels) b = static_cast<uint8_t>(rng());
  return f;
}

TEST(DownscaleRgba, SizesFollowTheWidthAndKeepAnUnevenHeight) {
  struct Case {
    uint32_t w, h, target, out_w, out_h;
  };
  for (const Case c :
       {Case{1280, 720, 500, 500, 281}, Case{1280, 720, 1280, 1280, 720}, Case{1280, 720, 2000, 1280, 720},
        Case{1280, 720, 0, 1280, 720}, Case{1000, 1, 10, 10, 1}, Case{3, 1, 2, 2, 1}}) {
    const RgbaFrame out = downscale_rgba(random_frame(c.w, c.h, 1), c.target);
    EXPECT_EQ(out.width, c.out_w) << c.w << "x" << c.h << " to " << c.target;
    EXPECT_EQ(out.height, c.out_h) << c.w << "x" << c.h << " to " << c.target;
    EXPECT_EQ(out.pixels.size(), size_t{c.out_w} * c.out_h * 4);
  }
}

TEST(DownscaleRgba, UnchangedWhenNotNarrower) {
  const RgbaFrame in = random_frame(7, 5, 2);
  EXPECT_EQ(downscale_rgba(in, 7).pixels, in.pixels);
  EXPECT_EQ(downscale_rgba(in, 0).pixels, in.pixels);
}

TEST(DownscaleRgba, BoxesAreTruncatedMeansOfEveryChannel) {
  // 3x2 to 2 wide: height 1; column boxes [0,1) and [1,3), each over both rows.
  RgbaFrame in{{10, 20, 30, 40, 1, 2, 3, 4, 2, 3, 4, 5,  //
                20, 30, 40, 50, 3, 4, 5, 6, 4, 5, 6, 8},
               3,
               2};
  const RgbaFrame out = downscale_rgba(in, 2);
  ASSERT_EQ(out.height, 1u);
  EXPECT_EQ(out.pixels, (std::vector<uint8_t>{15, 25, 35, 45, 2, 3, 4, 5}));
}

// The box of each output pixel, straight from its definition, on sizes that do not divide.
TEST(DownscaleRgba, MatchesTheBoxDefinitionOnUnevenSizes) {
  for (const auto& [w, h, target] : {std::tuple{1281u, 721u, 640u}, {97u, 13u, 31u}, {5u, 400u, 4u}}) {
    const RgbaFrame in = random_frame(w, h, w);
    const RgbaFrame out = downscale_rgba(in, target);
    for (uint32_t y = 0; y < out.height; ++y) {
      const uint32_t r0 = h * y / out.height;
      const uint32_t r1 = std::min(h, std::max(h * (y + 1) / out.height, r0 + 1));
      for (uint32_t x = 0; x < out.width; ++x) {
        const uint32_t c0 = w * x / target;
        const uint32_t c1 = std::min(w, std::max(w * (x + 1) / target, c0 + 1));
        for (uint32_t c = 0; c < 4; ++c) {
          uint64_t sum = 0;
          for (uint32_t r = r0; r < r1; ++r)
            for (uint32_t col = c0; col < c1; ++col) sum += in.pixels[(size_t{r} * w + col) * 4 + c];
          ASSERT_EQ(out.pixels[(size_t{y} * out.width + x) * 4 + c], sum / ((r1 - r0) * (c1 - c0)))
              << w << "x" << h << " pixel " << x << "," << y;
        }
      }
    }
  }
}

}  // namespace
}  // namespace mirel_encode
