#include <gtest/gtest.h>

#include <random>

#include "../src/lzw.h"
#include "mirel_encode/gif.h"
#include "mirel_encode_testing/gif_reader.h"
#include "mirel_testing/support.h"

namespace mirel_encode {
namespace {

using testing::GifFile;
using testing::read_gif;

RgbaFrame solid(uint32_t width, uint32_t height, Rgba8 colour) {
  RgbaFrame frame{std::vector<uint8_t>(size_t{width} * height * 4), width, height};
  for (size_t i = 0; i < frame.pixels.size(); i += 4) {
    frame.pixels[i] = colour.r;
    frame.pixels[i + 1] = colour.g;
    frame.pixels[i + 2] = colour.b;
    frame.pixels[i + 3] = colour.a;
  }
  return frame;
}

void paint(RgbaFrame& frame, uint32_t x, uint32_t y, Rgba8 colour) {
  uint8_t* p = &frame.pixels[(size_t{y} * frame.width + x) * 4];
  p[0] = colour.r;
  p[1] = colour.g;
  p[2] = colour.b;
  p[3] = colour.a;
}

constexpr Rgba8 kWhite{250, 250, 250, 255};
constexpr Rgba8 kInk{20, 30, 200, 255};
constexpr Rgba8 kRed{220, 40, 30, 255};

GifFile encode_and_read(const std::vector<RgbaFrame>& frames, GifSettings settings = {std::nullopt, 10, 80}) {
  mirel_testing::TempDir dir;
  auto done = encode_gif(frames, settings, dir / "out.gif");
  EXPECT_TRUE(done) << (done ? "" : done.error().text());
  GifFile gif = read_gif(mirel_testing::read_file(dir / "out.gif"));
  EXPECT_EQ(gif.error, "");
  EXPECT_TRUE(gif.trailer);
  return gif;
}

TEST(GifSettings, QualityToSampleFactor) {
  const std::pair<int, int> cases[] = {{0, 30}, {50, 16}, {80, 7}, {90, 4}, {99, 2}, {100, 1}, {255, 1}};
  for (auto [quality, factor] : cases) EXPECT_EQ(gif_sample_factor(static_cast<uint8_t>(quality)), factor) << quality;
}

TEST(GifSettings, FrameEndsRoundToTheNearestHundredth) {
  struct Case {
    uint64_t frames;
    uint32_t fps;
    uint64_t cs;
  };
  const Case cases[] = {{0, 15, 0},  {1, 15, 7},  {2, 15, 13}, {3, 15, 20}, {380, 15, 2533},
                        {1, 0, 100}, {1, 1, 100}, {1, 10, 10}, {1, 30, 3},  {2, 30, 7},
                        {1, 60, 2},  {2, 60, 3},  {1, 120, 1}, {1, 200, 1}, {1, 201, 0}};
  for (const Case& c : cases) EXPECT_EQ(gif_time_cs(c.frames, c.fps), c.cs) << c.frames << " at " << c.fps;
}

// Each image is written with the time from where the one before ended to its own end: at 15 fps
// 7, 6, 7, 7, 6, 7 hundredths, merged frames included, so the length is the frames' within one
// hundredth. Images shorter than 2 hundredths get 2, and the lead is given back by later images.
TEST(GifStream, DelaysCarryTheirRoundingFromFrameToFrame) {
  std::vector<RgbaFrame> frames;
  for (int i = 0; i < 30; ++i) frames.push_back(solid(4, 4, i % 2 ? kInk : kWhite));
  for (int i = 0; i < 7; ++i) frames.push_back(frames.back());  // one image of 8 frames
  frames.push_back(solid(4, 4, kRed));
  const GifFile fifteen = encode_and_read(frames, {std::nullopt, 15, 80});
  ASSERT_EQ(fifteen.images.size(), 31u);
  std::vector<uint32_t> delays;
  uint64_t total = 0;
  for (const auto& image : fifteen.images) {
    delays.push_back(image.delay);
    total += image.delay;
  }
  EXPECT_EQ(std::vector<uint32_t>(delays.begin(), delays.begin() + 6), (std::vector<uint32_t>{7, 6, 7, 7, 6, 7}));
  EXPECT_EQ(delays[29], 54u);  // frames 29 to 36: from 193 to 247 hundredths
  EXPECT_EQ(total, 253u);      // 38 frames at 15 fps: 2.533 s

  // At 60 fps every changed frame shows for 2 hundredths; the still second after them evens it out.
  frames.clear();
  for (int i = 0; i < 10; ++i) frames.push_back(solid(4, 4, i % 2 ? kInk : kWhite));
  for (int i = 0; i < 50; ++i) frames.push_back(frames.back());
  const GifFile sixty = encode_and_read(frames, {std::nullopt, 60, 80});
  ASSERT_EQ(sixty.images.size(), 10u);
  for (size_t i = 0; i < 9; ++i) EXPECT_EQ(sixty.images[i].delay, 2) << i;
  EXPECT_EQ(sixty.images[9].delay, 100 - 18);
}

TEST(ChangedRect, BoundsEveryDifferingIndex) {
  std::vector<uint8_t> a(12 * 6, 1), b = a;
  EXPECT_EQ(changed_rect(a, b, 12, 6), std::nullopt);
  EXPECT_EQ(changed_rect({}, {}, 0, 6), std::nullopt);
  b[3 * 12 + 5] = 2;  // (5, 3)
  EXPECT_EQ(changed_rect(a, b, 12, 6), (GifRect{5, 3, 6, 4}));
  b[1 * 12 + 9] = 2;   // (9, 1)
  b[4 * 12 + 2] = 2;   // (2, 4)
  b[5 * 12 + 11] = 2;  // (11, 5): last column, last row
  EXPECT_EQ(changed_rect(a, b, 12, 6), (GifRect{2, 1, 12, 6}));
}

TEST(GifStream, HeaderTableAndLoopBytes) {
  mirel_testing::TempDir dir;
  ASSERT_TRUE(encode_gif(std::vector{solid(300, 2, kWhite)}, {std::nullopt, 10, 80}, dir / "a.gif"));
  const std::string bytes = mirel_testing::read_file(dir / "a.gif");
  const std::string head("GIF89a\x2C\x01\x02\x00\xF7\x00\x00", 13);
  EXPECT_EQ(bytes.substr(0, 13), head);
  EXPECT_EQ(bytes.substr(13 + 765, 3), std::string(3, '\0'));  // entry 255 is black
  EXPECT_EQ(bytes.substr(13 + 768, 19), std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19));
  // The one image: graphic control, descriptor, 8-bit LZW.
  EXPECT_EQ(bytes.substr(800, 8), std::string("\x21\xF9\x04\x05\x0A\x00\xFF\x00", 8));
  EXPECT_EQ(bytes.substr(808, 11), std::string("\x2C\x00\x00\x00\x00\x2C\x01\x02\x00\x00\x08", 11));
  EXPECT_EQ(bytes.back(), '\x3B');
}

TEST(GifStream, IdenticalFramesLengthenOneImage) {
  const RgbaFrame frame = solid(8, 8, kWhite);
  const GifFile gif = encode_and_read({frame, frame, frame});
  ASSERT_EQ(gif.images.size(), 1u);
  EXPECT_EQ(gif.images[0].delay, 30);
  EXPECT_EQ(gif.images[0].gce_packed, 0x05);
  EXPECT_EQ(gif.images[0].transparent, 255);
  EXPECT_EQ(gif.images[0].descriptor_packed, 0);
  EXPECT_EQ(gif.images[0].min_code_size, 8);
  EXPECT_TRUE(gif.loops_forever);
}

TEST(GifStream, ChangedPixelsBecomeTheirRectangle) {
  RgbaFrame first = solid(16, 12, kWhite);
  RgbaFrame dot = first;
  paint(dot, 5, 7, kInk);
  RgbaFrame two = dot;
  paint(two, 2, 1, kRed);
  paint(two, 9, 4, kRed);
  const GifFile gif = encode_and_read({first, dot, dot, two});
  ASSERT_EQ(gif.images.size(), 3u);
  const auto& whole = gif.images[0];
  EXPECT_EQ((std::array{whole.left, whole.top, whole.width, whole.height}), (std::array<uint16_t, 4>{0, 0, 16, 12}));
  EXPECT_EQ(whole.delay, 10);
  const auto& pixel = gif.images[1];
  EXPECT_EQ((std::array{pixel.left, pixel.top, pixel.width, pixel.height}), (std::array<uint16_t, 4>{5, 7, 1, 1}));
  EXPECT_EQ(pixel.delay, 20);  // the repeat lengthened it
  ASSERT_EQ(pixel.indices.size(), 1u);
  EXPECT_NE(pixel.indices[0], 255);
  const auto& rect = gif.images[2];
  EXPECT_EQ((std::array{rect.left, rect.top, rect.width, rect.height}), (std::array<uint16_t, 4>{2, 1, 8, 4}));
  ASSERT_EQ(rect.indices.size(), 32u);
  for (uint32_t y = 0; y < 4; ++y) {
    for (uint32_t x = 0; x < 8; ++x) {
      const bool changed = (x == 0 && y == 0) || (x == 7 && y == 3);
      EXPECT_EQ(rect.indices[y * 8 + x] == 255, !changed) << x << "," << y;
    }
  }
}

TEST(GifStream, LongStillFrameIsCappedAtTheLargestDelay) {
  const std::vector<RgbaFrame> frames(656, solid(2, 2, kInk));  // 656 s at 1 fps
  const GifFile gif = encode_and_read(frames, {std::nullopt, 1, 80});
  ASSERT_EQ(gif.images.size(), 1u);
  EXPECT_EQ(gif.images[0].delay, 65535);
}

TEST(EncodeGif, ReducesWiderFramesOnly) {
  const std::vector<RgbaFrame> frames{solid(400, 300, kWhite)};
  EXPECT_EQ((std::pair{encode_and_read(frames, {100, 10, 80}).width, encode_and_read(frames, {100, 10, 80}).height}),
            (std::pair<uint16_t, uint16_t>{100, 75}));
  const GifFile same = encode_and_read(frames, {800, 10, 80});
  EXPECT_EQ((std::pair{same.width, same.height}), (std::pair<uint16_t, uint16_t>{400, 300}));
}

TEST(EncodeGif, RefusalsInTheirOrder) {
  mirel_testing::TempDir dir;
  const auto path = dir / "x.gif";
  const GifSettings settings{std::nullopt, 10, 80};

  auto none = encode_gif({}, settings, path);
  EXPECT_EQ(none.error().text(), "no frames to encode");
  EXPECT_FALSE(std::filesystem::exists(path));

  auto differ = encode_gif(std::vector{solid(4, 4, kWhite), solid(4, 5, kWhite)}, settings, path);
  EXPECT_EQ(differ.error().text(), "gif encoding failed: frame dimensions differ");
  // Reduced to the same width, both are 2 x 2.
  EXPECT_TRUE(encode_gif(std::vector{solid(4, 4, kWhite), solid(6, 6, kWhite)}, {2, 10, 80}, path));

  auto empty = encode_gif(std::vector{RgbaFrame{{}, 0, 5}}, settings, path);
  EXPECT_EQ(empty.error().text(), "gif encoding failed: zero-size frame");

  auto folder = encode_gif(std::vector{solid(4, 4, kWhite)}, settings, dir / "missing" / "x.gif");
  EXPECT_EQ(folder.error().kind, EncodeError::Kind::Io);
  EXPECT_EQ(folder.error().text(), "io error");
}

TEST(EncodeGif, WriteFailuresAreReportedIncludingTheLastBytes) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // A large frame fails while images are written; a small one only when the stream is finished.
  for (uint32_t side : {400u, 4u}) {
    RgbaFrame noise = solid(side, side, kWhite);
    std::mt19937 random(side);
    for (auto& byte : noise.pixels) byte = static_cast<uint8_t>(random());
    auto result = encode_gif(std::vector{noise}, {std::nullopt, 10, 80}, "/dev/full");
    ASSERT_FALSE(result) << side;
    EXPECT_EQ(result.error().text(), "gif encoding failed: No space left on device (os error 28)") << side;
  }
}

TEST(Lzw, RoundTripsAcrossCodeWidthsAndTableResets) {
  std::mt19937 random(7);
  std::vector<std::vector<uint8_t>> inputs;
  inputs.push_back({});
  inputs.push_back({42});
  inputs.push_back(std::vector<uint8_t>(100000, 3));  // one long run
  std::vector<uint8_t> noise(200000);
  for (auto& v : noise) v = static_cast<uint8_t>(random());
  inputs.push_back(noise);  // many table resets
  std::vector<uint8_t> text;
  for (int i = 0; i < 60000; ++i) text.push_back(static_cast<uint8_t>("screen text, "[i % 13] + (i / 997) % 3));
  inputs.push_back(text);
  // Lengths around every width change, so the end code lands just before and after one.
  for (size_t n : {255u, 256u, 257u, 258u, 511u, 512u, 513u, 1023u, 1024u, 2047u, 2048u, 4093u, 4094u, 4095u}) {
    inputs.emplace_back(noise.begin(), noise.begin() + n);
  }
  for (const auto& input : inputs) {
    std::vector<uint8_t> out;
    lzw_encode(input, 8, out);
    ASSERT_EQ(out[0], 8);
    std::vector<uint8_t> data;
    size_t p = 1;
    while (out[p] != 0) {
      EXPECT_LE(out[p], 255);
      data.insert(data.end(), out.begin() + p + 1, out.begin() + p + 1 + out[p]);
      p += out[p] + 1;
    }
    EXPECT_EQ(p + 1, out.size());
    std::string error;
    EXPECT_EQ(testing::lzw_decode(data, 8, error), input) << input.size();
    EXPECT_EQ(error, "") << input.size();
  }
}

}  // namespace
}  // namespace mirel_encode
