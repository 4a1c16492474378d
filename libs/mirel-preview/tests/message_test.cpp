#include <cmath>
#include <limits>
#include <set>

#include <gtest/gtest.h>

#include "mirel_preview/preview_frame.h"
#include "mirel_preview/token.h"

namespace mirel_preview {
namespace {

TEST(Token, BytesBecomeLowerCaseHexHighNibbleFirst) {
  std::array<std::byte, kTokenBytes> bytes{};
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::byte(i * 17);
  EXPECT_EQ(token_from_bytes(bytes), "00112233445566778899aabbccddeeff");
}

TEST(Token, FreshTokensAreThirtyTwoHexDigitsAndDiffer) {
  std::set<std::string> seen;
  for (int i = 0; i < 4; ++i) {
    auto token = new_auth_token();
    ASSERT_TRUE(token) << token.error();
    ASSERT_EQ(token->size(), kTokenLength);
    EXPECT_EQ(token->find_first_not_of("0123456789abcdef"), std::string::npos) << *token;
    seen.insert(*token);
  }
  EXPECT_EQ(seen.size(), 4u);
}

TEST(Token, ConstantTimeEqualIsPlainEquality) {
  EXPECT_TRUE(constant_time_equal("/ws/abc", "/ws/abc"));
  EXPECT_TRUE(constant_time_equal("", ""));
  EXPECT_FALSE(constant_time_equal("/ws/abc", "/ws/abd"));
  EXPECT_FALSE(constant_time_equal("/ws/abc", "/ws/ab"));
  EXPECT_FALSE(constant_time_equal("/ws/abc", "/ws/ABC"));
  EXPECT_FALSE(constant_time_equal(std::string_view("a\0b", 3), std::string_view("a\0c", 3)));
}

TEST(PreviewFrame, TwoByOnePictureIsThirtyTwoBytes) {
  const std::vector<uint8_t> rgba = {1, 2, 3, 4, 5, 6, 7, 8};
  const auto frame = make_preview_frame(rgba, 2, 1, 2'500'000'000ull);
  const std::vector<uint8_t> expected = {1,    2,    3,    4,    5, 6, 7, 8,   // pixels
                                         8,    0,    0,    0,    1, 0, 0, 0,   // bytes per row, height
                                         2,    0,    0,    0,    0, 0, 0, 0,   // width, composed size
                                         0x00, 0xF9, 0x02, 0x95, 0, 0, 0, 0};  // 2,500,000,000
  EXPECT_EQ(frame, expected);
  const auto view = read_preview_frame(frame);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->width, 2u);
  EXPECT_EQ(view->height, 1u);
  EXPECT_EQ(view->bytes_per_row, 8u);
  EXPECT_EQ(view->composed, 0u);
  EXPECT_EQ(view->time_ns, 2'500'000'000ull);
  EXPECT_EQ(view->pixels.size(), 8u);
}

TEST(PreviewFrame, BufferCarriesTrailerAndZeroPixels) {
  const auto frame = preview_frame_buffer(640, 360, 0);
  ASSERT_EQ(frame.size(), 640u * 360 * 4 + 24);
  const auto view = read_preview_frame(frame);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->bytes_per_row, 2560u);
  EXPECT_EQ(view->time_ns, 0u);
  EXPECT_EQ(frame[0], 0);
}

TEST(PreviewFrame, ComposedSizeWordIsZeroForAPictureAtItsOwnSize) {
  EXPECT_EQ(composed_size_word(1120, 630, 1920, 1080), 1920u << 16 | 1080u);
  EXPECT_EQ(composed_size_word(1920, 1080, 1920, 1080), 0u);
  EXPECT_EQ(composed_size_word(1120, 630, 70000, 1080), 0u);
  auto frame = preview_frame_buffer(2, 1, 7);
  write_trailer(frame, 2, 1, 7, composed_size_word(2, 1, 4, 2));
  EXPECT_EQ(read_preview_frame(frame)->composed, 4u << 16 | 2u);
}

TEST(PreviewFrame, ReaderRefusesShortOrMismatchedMessages) {
  EXPECT_FALSE(read_preview_frame(std::vector<uint8_t>(23)));
  auto frame = make_preview_frame(std::vector<uint8_t>(16), 2, 2, 0);
  frame.erase(frame.begin());
  EXPECT_FALSE(read_preview_frame(frame));
}

TEST(PreviewFrame, SeekTimeTruncatesAndSaturates) {
  const struct {
    double seconds;
    uint64_t ns;
  } cases[] = {
      {2.5, 2'500'000'000ull},
      {0.0, 0},
      {1.9999999999, 1'999'999'999ull},
      {-0.5, 0},
      {std::nan(""), 0},
      {-std::numeric_limits<double>::infinity(), 0},
      {1e30, UINT64_MAX},
      {std::numeric_limits<double>::infinity(), UINT64_MAX},
  };
  for (const auto& c : cases) EXPECT_EQ(seek_time_ns(c.seconds), c.ns) << c.seconds;
}

}  // namespace
}  // namespace mirel_preview
