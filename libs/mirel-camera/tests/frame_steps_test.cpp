#include <gtest/gtest.h>

#include <cmath>

#include "mirel_camera/frame_steps.h"

namespace mirel_camera {
namespace {

TEST(PackRows, PlainBuffersTopDownBottomUpAndPadded) {
  // Two rows of two pixels, each row padded to 12 bytes.
  const std::vector<uint8_t> buffer = {1, 2, 3, 0, 4, 5, 6, 0, 99, 99, 99, 99, 7, 8, 9, 0, 10, 11, 12, 0};
  const std::vector<uint8_t> top_down = {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255};
  const std::vector<uint8_t> bottom_up = {7, 8, 9, 255, 10, 11, 12, 255, 1, 2, 3, 255, 4, 5, 6, 255};
  EXPECT_EQ(pack_rows(buffer, {false, 12}, 2, 2), top_down);
  EXPECT_EQ(pack_rows(buffer, {false, -12}, 2, 2), bottom_up);
  EXPECT_EQ(pack_rows(buffer, {true, 12}, 2, 2), top_down);
  // A stride below width * 4 counts as width * 4.
  std::vector<uint8_t> tight(buffer.begin(), buffer.begin() + 8);
  tight.insert(tight.end(), buffer.begin() + 12, buffer.end());
  EXPECT_EQ(pack_rows(tight, {false, 0}, 2, 2), top_down);
}

TEST(PackRows, ShortBuffersGiveNothing) {
  std::vector<uint8_t> buffer(19);
  EXPECT_TRUE(pack_rows(buffer, {false, 12}, 2, 2).empty());
  EXPECT_TRUE(pack_rows(buffer, {true, 12}, 2, 2).empty());
  EXPECT_TRUE(pack_rows(buffer, {true, -12}, 2, 2).empty());
  EXPECT_TRUE(pack_rows({}, {false, 0}, 0, 0).empty());
}

TEST(ScalePicture, BoxMeansAreRounded) {
  // 4x2 to 2x1: each output pixel is the mean of a 2x2 box.
  std::vector<uint8_t> pixels(4 * 2 * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i);
  auto out = scale_picture(pixels, 4, 2, 2, 1);
  ASSERT_EQ(out.size(), 8u);
  // Box of pixels 0, 1, 4, 5, byte 0: (0 + 4 + 16 + 20 + 2) / 4 = 10.
  EXPECT_EQ(out[0], 10);
  EXPECT_EQ(out[4], (8 + 12 + 24 + 28 + 2) / 4);
  std::vector<uint8_t> odd = {1, 0, 0, 0, 2, 0, 0, 0};
  EXPECT_EQ(scale_picture(odd, 2, 1, 1, 1)[0], 2);  // (3 + 1) / 2: halves round up
  // Upscaling repeats source pixels.
  EXPECT_EQ(scale_picture(odd, 2, 1, 4, 1), (std::vector<uint8_t>{1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0}));
}

TEST(StampSample, TimeBaseTable) {
  const int64_t second = 1'000'000'000;
  struct Case {
    const char* what;
    WriterState state;
    double offset;
    int64_t arrival, start, frequency, sample_hns;
    double time, new_offset;
  };
  const std::vector<Case> cases = {
      {"first frame lands on the counter", WriterState::Attached, 0, 5 * second, 2 * second, second, 100'000'000, 3.0,
       -7.0},
      {"later frames keep the device spacing", WriterState::OffsetKnown, -7.0, 5 * second + second / 10, 2 * second,
       second, 100'200'000, 3.02, -7.0},
      {"a drift over 0.25 s snaps back", WriterState::OffsetKnown, -7.0, 6 * second, 2 * second, second, 100'000'000,
       4.0, -6.0},
      {"frequency 0 counts as 1", WriterState::Attached, 0, 7, 3, 0, 0, 4.0, 4.0},
      {"frequency 1 counts as 1", WriterState::Attached, 0, 7, 3, 1, 10'000'000, 4.0, 3.0},
      {"a NaN offset re-bases", WriterState::OffsetKnown, std::nan(""), 3 * second, second, second, 0, 2.0, 2.0},
  };
  for (const Case& c : cases) {
    StampResult stamp = stamp_sample(c.state, c.offset, c.arrival, c.start, c.frequency, c.sample_hns);
    EXPECT_NEAR(stamp.time, c.time, 1e-9) << c.what;
    EXPECT_NEAR(stamp.offset, c.new_offset, 1e-9) << c.what;
  }
}

}  // namespace
}  // namespace mirel_camera
