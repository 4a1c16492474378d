#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <string>

#include "mirel_camera/jpeg.h"

namespace mirel_camera {
namespace {

std::vector<uint8_t> gradient(uint32_t width, uint32_t height, uint8_t alpha) {
  std::vector<uint8_t> pixels(size_t{width} * height * 4);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* p = &pixels[(size_t{y} * width + x) * 4];
      p[0] = static_cast<uint8_t>(x * 255 / width);
      p[1] = static_cast<uint8_t>(y * 255 / height);
      p[2] = 200;
      p[3] = static_cast<uint8_t>(alpha + x);
    }
  }
  return pixels;
}

TEST(Jpeg, RoundTripKeepsSizeAndColours) {
  const uint32_t width = 64, height = 48;
  auto pixels = gradient(width, height, 255);
  auto jpeg = encode_jpeg(pixels, width, height);
  ASSERT_TRUE(jpeg) << jpeg.error();
  ASSERT_GE(jpeg->size(), 4u);
  EXPECT_EQ((*jpeg)[0], 0xFF);
  EXPECT_EQ((*jpeg)[1], 0xD8);
  auto image = decode_jpeg(*jpeg);
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(image->width, width);
  EXPECT_EQ(image->height, height);
  ASSERT_EQ(image->pixels.size(), pixels.size());
  int worst = 0;
  for (size_t i = 0; i < pixels.size(); i += 4) {
    for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(image->pixels[i + c] - pixels[i + c]));
    EXPECT_EQ(image->pixels[i + 3], 255);
  }
  EXPECT_LE(worst, 24);  // lossy, but the same picture
}

TEST(Jpeg, TinyPictureAndSizeChecks) {
  std::vector<uint8_t> sixteen(16, 90);
  auto jpeg = encode_jpeg(sixteen, 2, 2);
  ASSERT_TRUE(jpeg) << jpeg.error();
  auto image = decode_jpeg(*jpeg);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 2u);
  EXPECT_EQ(image->height, 2u);

  std::vector<uint8_t> fifteen(15, 90);
  EXPECT_EQ(encode_jpeg(fifteen, 2, 2).error(), "camera frame has the wrong size");
  EXPECT_EQ(encode_jpeg(sixteen, 0, 2).error(), "camera frame has the wrong size");
  EXPECT_EQ(encode_jpeg(sixteen, 2, 0).error(), "camera frame has the wrong size");
  std::vector<uint8_t> extra(20, 90);
  EXPECT_EQ(encode_jpeg(extra, 2, 2), jpeg);  // bytes beyond width * height * 4 are ignored
}

TEST(Jpeg, FourthByteIsIgnored) {
  auto varying = gradient(32, 16, 3);
  auto opaque = varying;
  for (size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 255;
  EXPECT_EQ(encode_jpeg(varying, 32, 16), encode_jpeg(opaque, 32, 16));
}

TEST(Jpeg, DamagedPicturesGiveAClearError) {
  auto jpeg = encode_jpeg(gradient(64, 64, 255), 64, 64);
  ASSERT_TRUE(jpeg);
  std::vector<uint8_t> cut(jpeg->begin(), jpeg->begin() + static_cast<long>(jpeg->size() / 2));
  std::vector<uint8_t> header_only(jpeg->begin(), jpeg->begin() + 2);
  std::string text = "this is not a picture";
  const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
      {"empty", {}},
      {"text", std::vector<uint8_t>(text.begin(), text.end())},
      {"start marker only", header_only},
      {"cut in half", cut},
  };
  for (const auto& [what, bytes] : cases) {
    auto image = decode_jpeg(bytes);
    ASSERT_FALSE(image) << what;
    EXPECT_TRUE(image.error().starts_with("jpeg decode: ")) << what << ": " << image.error();
    EXPECT_GT(image.error().size(), std::string("jpeg decode: ").size()) << what;
  }
}

// A header may claim any size up to 65500 x 65500; it is refused before the pixels are allocated.
TEST(Jpeg, OversizedHeadersAreRefused) {
  auto jpeg = encode_jpeg(gradient(16, 16, 255), 16, 16);
  ASSERT_TRUE(jpeg);
  std::vector<uint8_t> huge = *jpeg;
  for (size_t i = 0; i + 8 < huge.size(); ++i) {
    if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {  // baseline frame header: height, then width
      huge[i + 5] = 0x7F;
      huge[i + 6] = 0xFF;
      huge[i + 7] = 0x7F;
      huge[i + 8] = 0xFF;
      break;
    }
  }
  auto image = decode_jpeg(huge);
  ASSERT_FALSE(image);
  EXPECT_TRUE(image.error().starts_with("jpeg decode: the picture is 32767x32767")) << image.error();
}

std::vector<uint8_t> png_of(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = width;
  png.height = height;
  png.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&png, nullptr, &size, 0, rgba.data(), 0, nullptr);
  std::vector<uint8_t> bytes(size);
  EXPECT_TRUE(png_image_write_to_memory(&png, bytes.data(), &size, 0, rgba.data(), 0, nullptr));
  bytes.resize(size);
  return bytes;
}

TEST(Jpeg, DecodesPngBackdropsToBgra) {
  std::vector<uint8_t> rgba = {10, 20, 30, 40, 50, 60, 70, 80};
  auto image = decode_jpeg(png_of(2, 1, rgba));
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(image->width, 2u);
  EXPECT_EQ(image->height, 1u);
  EXPECT_EQ(image->pixels, (std::vector<uint8_t>{30, 20, 10, 40, 70, 60, 50, 80}));

  auto png = png_of(2, 1, rgba);
  png.resize(png.size() - 20);
  auto cut = decode_jpeg(png);
  ASSERT_FALSE(cut);
  EXPECT_TRUE(cut.error().starts_with("jpeg decode: ")) << cut.error();
}

}  // namespace
}  // namespace mirel_camera
