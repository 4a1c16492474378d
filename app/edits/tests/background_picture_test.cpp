#include "tarno_lib/edits/background_picture.h"

#include <gtest/gtest.h>
#include <mirel_testing/support.h>
#include <zlib.h>

#include <fstream>

#include "mirel_encode/png.h"

namespace tarno_lib::edits {
namespace {

using mirel_camera::CameraImage;
using mirel_testing::TempDir;

void write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A PNG of the size whose pixel (x, y) is (x, y, x + y, 255) in its low bytes.
std::vector<uint8_t> png_of(uint32_t w, uint32_t h) {
  mirel_encode::RgbaFrame frame{std::vector<uint8_t>(size_t{w} * h * 4), w, h};
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* px = &frame.pixels[(size_t{y} * w + x) * 4];
      px[0] = uint8_t(x), px[1] = uint8_t(y), px[2] = uint8_t(x + y), px[3] = 255;
    }
  return *mirel_encode::encode_png(frame);
}

void put_be32(uint8_t* at, uint32_t v) {
  at[0] = uint8_t(v >> 24), at[1] = uint8_t(v >> 16), at[2] = uint8_t(v >> 8), at[3] = uint8_t(v);
}

// A small PNG whose header declares another size (with a valid checksum).
std::vector<uint8_t> png_declaring(uint32_t w, uint32_t h) {
  auto bytes = png_of(2, 2);
  // Signature (8), length (4), "IHDR" (4), width, height, ..., CRC over type and data.
  put_be32(&bytes[16], w);
  put_be32(&bytes[20], h);
  put_be32(&bytes[29], static_cast<uint32_t>(crc32(0, &bytes[12], 17)));
  return bytes;
}

// A small JPEG whose frame header declares 60000 x 60000.
std::vector<uint8_t> jpeg_declaring_huge() {
  auto bytes = *mirel_camera::encode_jpeg(std::vector<uint8_t>(16 * 16 * 4, 128), 16, 16);
  for (size_t i = 0; i + 8 < bytes.size(); ++i) {
    if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {
      bytes[i + 5] = 0xEA, bytes[i + 6] = 0x60;  // height 60000
      bytes[i + 7] = 0xEA, bytes[i + 8] = 0x60;  // width 60000
      break;
    }
  }
  return bytes;
}

TEST(BackgroundPicture, RefusalsCarryTheTexts) {
  TempDir dir;
  write_file(dir / "notes.txt", {'h', 'e', 'l', 'l', 'o'});
  write_file(dir / "empty.png", {});
  write_file(dir / "huge.png", png_declaring(60000, 60000));
  write_file(dir / "huge.jpg", jpeg_declaring_huge());
  auto cut = png_of(64, 64);
  cut.resize(cut.size() / 2);
  write_file(dir / "cut.png", cut);
  // A JPEG of a busy picture cut short, and one whose data is spoilt past its headers.
  std::vector<uint8_t> busy(64 * 64 * 4);
  for (size_t i = 0; i < busy.size(); ++i) busy[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
  auto jpeg = *mirel_camera::encode_jpeg(busy, 64, 64);
  write_file(dir / "cut.jpg", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + static_cast<long>(jpeg.size() / 2)));
  for (size_t i = jpeg.size() / 2; i + 2 < jpeg.size(); i += 7) jpeg[i] = 0xFF;
  write_file(dir / "spoilt.jpg", jpeg);
  struct Case {
    std::filesystem::path path;
    std::string error;
  };
  const Case cases[] = {
      {dir / "missing.png", "Can't open the picture: No such file or directory (os error 2)"},
      {dir.path(), "Can't open the picture: Is a directory (os error 21)"},
      {dir / "notes.txt", kNotAPicture},
      {dir / "empty.png", kNotAPicture},
      {dir / "cut.png", kNotAPicture},
      // The declared size is refused from the header, before pixel memory for it exists.
      {dir / "huge.png", kNotAPicture},
      {dir / "huge.jpg", kNotAPicture},
      {dir / "cut.jpg", kNotAPicture},
      {dir / "spoilt.jpg", kNotAPicture},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(check_background_picture(c.path).error(), c.error) << c.path;
    // The check of the backdrop edit, which keeps no pixels, refuses alike.
    EXPECT_EQ(verify_background_picture(c.path).error(), c.error) << c.path;
  }
  EXPECT_STREQ(kNotAPicture, "That file isn't a picture Mirel can read.");
}

TEST(BackgroundPicture, ShrinkFactorAndNarrowPictures) {
  TempDir dir;
  struct Case {
    uint32_t w, h;
    uint32_t out_w, out_h;  // 0: too narrow
  };
  const Case cases[] = {
      {6000, 2, 0, 0},                                 // k 3, height 2
      {6000, 3, 2000, 1},   {3000, 1, 0, 0},           // k 2, height 1
      {5000, 3, 2500, 1},   {2560, 2560, 2560, 2560},  // used as it is
      {2561, 40, 1280, 20}, {7, 5, 7, 5},
  };
  for (const Case& c : cases) {
    const auto path = dir / "pic.png";
    write_file(path, png_of(c.w, c.h));
    auto picture = check_background_picture(path);
    EXPECT_EQ(verify_background_picture(path).has_value(), c.out_w != 0) << c.w << "x" << c.h;
    if (c.out_w == 0) {
      EXPECT_EQ(picture.error(), kPictureTooNarrow) << c.w << "x" << c.h;
      EXPECT_EQ(verify_background_picture(path).error(), kPictureTooNarrow) << c.w << "x" << c.h;
      continue;
    }
    ASSERT_TRUE(picture) << picture.error();
    EXPECT_EQ((std::pair{picture->width, picture->height}), (std::pair{c.out_w, c.out_h})) << c.w << "x" << c.h;
    EXPECT_EQ(picture->pixels.size(), size_t{c.out_w} * c.out_h * 4);
  }
  // BGRA order: pixel (5, 3) of the 7 x 5 picture is R 5, G 3, B 8.
  auto small = check_background_picture(dir / "pic.png");
  const uint8_t* px = &small->pixels[(3 * 7 + 5) * 4];
  EXPECT_EQ((std::array{px[0], px[1], px[2], px[3]}), (std::array<uint8_t, 4>{8, 3, 5, 255}));
}

TEST(BackgroundPicture, ShrinkAveragesWholeBlocksPerChannel) {
  // 5 x 3 at k 2: two columns of 2 x 2 blocks; the last column and row are dropped.
  CameraImage image;
  image.width = 5;
  image.height = 3;
  for (uint32_t i = 0; i < 15; ++i) {
    const uint8_t v = uint8_t(i * 10);
    image.pixels.insert(image.pixels.end(), {v, uint8_t(255 - v), uint8_t(i), uint8_t(i % 2 ? 255 : 0)});
  }
  const CameraImage out = shrink_picture(image, 2);
  ASSERT_EQ((std::pair{out.width, out.height}), (std::pair{2u, 1u}));
  // Block 0 holds pixels 0, 1, 5, 6; block 1 holds 2, 3, 7, 8 (sums truncated by 4).
  EXPECT_EQ((std::vector<uint8_t>(out.pixels.begin(), out.pixels.end())),
            (std::vector<uint8_t>{30, 225, 3, 127, 50, 205, 5, 127}));

  // A 5121 x 4000 picture at k 3 becomes 1707 x 1333.
  CameraImage large;
  large.width = 5121;
  large.height = 4000;
  large.pixels.assign(size_t{5121} * 4000 * 4, 77);
  const CameraImage shrunk = shrink_picture(large, 3);
  EXPECT_EQ((std::pair{shrunk.width, shrunk.height}), (std::pair{1707u, 1333u}));
  EXPECT_EQ(shrunk.pixels.back(), 77);
}

}  // namespace
}  // namespace tarno_lib::edits
