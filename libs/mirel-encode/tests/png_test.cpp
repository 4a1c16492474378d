#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <random>

#include "mirel_encode/png.h"
#include "mirel_testing/support.h"

namespace mirel_encode {
namespace {

using Bytes = std::vector<uint8_t>;

struct Chunk {
  std::string type;
  Bytes data;
};

uint32_t be32(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }

std::vector<Chunk> chunks_of(const Bytes& png) {
  std::vector<Chunk> chunks;
  for (size_t p = 8; p + 12 <= png.size();) {
    const uint32_t length = be32(&png[p]);
    chunks.push_back({std::string(png.begin() + p + 4, png.begin() + p + 8),
                      Bytes(png.begin() + p + 8, png.begin() + p + 8 + length)});
    p += 12 + length;
  }
  return chunks;
}

void put_be32(Bytes& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

Bytes chunk(const std::string& type, const Bytes& data) {
  Bytes out;
  put_be32(out, static_cast<uint32_t>(data.size()));
  Bytes body(type.begin(), type.end());
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  put_be32(out, static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
  return out;
}

Bytes ihdr(uint32_t width, uint32_t height, uint8_t depth, uint8_t colour_type, uint8_t interlace = 0) {
  Bytes data;
  put_be32(data, width);
  put_be32(data, height);
  data.insert(data.end(), {depth, colour_type, 0, 0, interlace});
  return data;
}

// A file built with the codec itself, for the kinds our encoder never writes.
Bytes write_with_codec(uint32_t width, uint32_t height, int depth, int colour_type,
                       int interlace = PNG_INTERLACE_NONE) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  Bytes out;
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, size_t n) {
        auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
        o->insert(o->end(), data, data + n);
      },
      nullptr);
  png_set_IHDR(png, info, width, height, depth, colour_type, interlace, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (colour_type == PNG_COLOR_TYPE_PALETTE) {
    png_color palette[2] = {{0, 0, 0}, {255, 255, 255}};
    png_set_PLTE(png, info, palette, 2);
  }
  png_write_info(png, info);
  const int channels = colour_type == PNG_COLOR_TYPE_RGBA         ? 4
                       : colour_type == PNG_COLOR_TYPE_RGB        ? 3
                       : colour_type == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                  : 1;
  const size_t row_bytes = (size_t{width} * channels * depth + 7) / 8;
  std::vector<Bytes> rows(height, Bytes(row_bytes));
  for (uint32_t y = 0; y < height; ++y) {
    for (size_t i = 0; i < row_bytes; ++i)
      rows[y][i] = static_cast<uint8_t>(colour_type == PNG_COLOR_TYPE_PALETTE ? 0 : y * 40 + i * 7);
  }
  std::vector<png_bytep> pointers;
  for (auto& row : rows) pointers.push_back(row.data());
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

RgbaFrame noise(uint32_t width, uint32_t height, uint32_t seed) {
  RgbaFrame frame{Bytes(size_t{width} * height * 4), width, height};
  std::mt19937 random(seed);
  for (auto& byte : frame.pixels) byte = static_cast<uint8_t>(random());
  return frame;
}

class PngFiles : public ::testing::Test {
 protected:
  EncodeResult<RgbaFrame> decode_bytes(const Bytes& bytes) {
    const auto path = m_dir / ("f" + std::to_string(m_count++) + ".png");
    mirel_testing::write_file(path, std::string(bytes.begin(), bytes.end()));
    return decode_png(path);
  }
  mirel_testing::TempDir m_dir;
  int m_count = 0;
};

TEST(EncodePng, WritesOnlyTheThreeChunksOfAnRgbaPicture) {
  const RgbaFrame frame = noise(2, 1, 1);
  auto png = encode_png(frame);
  ASSERT_TRUE(png) << png.error().text();
  EXPECT_EQ(Bytes(png->begin(), png->begin() + 8), (Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
  const auto chunks = chunks_of(*png);
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(chunks[0].type, "IHDR");
  EXPECT_EQ(chunks[0].data, ihdr(2, 1, 8, 6));
  EXPECT_EQ(chunks[1].type, "IDAT");
  EXPECT_EQ(chunks[2].type, "IEND");
}

TEST(EncodePng, LargerPicturesUseOnlyIdatBetween) {
  auto png = encode_png(noise(300, 200, 2));
  ASSERT_TRUE(png);
  auto chunks = chunks_of(*png);
  EXPECT_EQ(chunks.front().type, "IHDR");
  EXPECT_EQ(chunks.back().type, "IEND");
  for (size_t i = 1; i + 1 < chunks.size(); ++i) EXPECT_EQ(chunks[i].type, "IDAT");
}

TEST(EncodePng, Refusals) {
  RgbaFrame short_buffer{Bytes(7), 2, 1};
  EXPECT_EQ(encode_png(short_buffer).error().text(), "png encoding failed: pixel buffer 7 != 2x1x4");
  auto zero = encode_png(RgbaFrame{{}, 0, 3});
  ASSERT_FALSE(zero);
  EXPECT_EQ(zero.error().kind, EncodeError::Kind::Png);
  EXPECT_FALSE(zero.error().detail.empty());  // the codec's own message
}

TEST_F(PngFiles, RoundTripAndRgbWidening) {
  for (auto [w, h] : {std::pair{1u, 1u}, {37u, 23u}, {640u, 3u}}) {
    const RgbaFrame frame = noise(w, h, w);
    auto back = decode_bytes(*encode_png(frame));
    ASSERT_TRUE(back) << back.error().text();
    EXPECT_EQ(back->width, w);
    EXPECT_EQ(back->height, h);
    EXPECT_EQ(back->pixels, frame.pixels);
  }
  auto rgb = decode_bytes(write_with_codec(3, 2, 8, PNG_COLOR_TYPE_RGB));
  ASSERT_TRUE(rgb) << rgb.error().text();
  ASSERT_EQ(rgb->pixels.size(), 24u);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(rgb->pixels[i * 4 + 3], 255);
    EXPECT_EQ(rgb->pixels[i * 4], static_cast<uint8_t>((i / 3) * 40 + (i % 3) * 21));
  }
  // Interlaced files come out de-interlaced.
  auto interlaced = decode_bytes(write_with_codec(9, 7, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_ADAM7));
  ASSERT_TRUE(interlaced) << interlaced.error().text();
  EXPECT_EQ(interlaced->pixels[4 * 9 * 2], 80);  // row 2, first byte
}

TEST_F(PngFiles, UnsupportedDepthsAndColourTypes) {
  const struct {
    int depth, colour_type;
    std::string text;
  } cases[] = {
      {16, PNG_COLOR_TYPE_RGBA, "unsupported PNG bit depth Sixteen"},
      {16, PNG_COLOR_TYPE_RGB, "unsupported PNG bit depth Sixteen"},
      {1, PNG_COLOR_TYPE_PALETTE, "unsupported PNG bit depth One"},
      {2, PNG_COLOR_TYPE_GRAY, "unsupported PNG bit depth Two"},
      {4, PNG_COLOR_TYPE_PALETTE, "unsupported PNG bit depth Four"},
      {8, PNG_COLOR_TYPE_PALETTE, "unsupported PNG color type Indexed"},
      {8, PNG_COLOR_TYPE_GRAY, "unsupported PNG color type Grayscale"},
      {8, PNG_COLOR_TYPE_GRAY_ALPHA, "unsupported PNG color type GrayscaleAlpha"},
  };
  for (const auto& c : cases) {
    auto result = decode_bytes(write_with_codec(5, 4, c.depth, c.colour_type));
    ASSERT_FALSE(result) << c.text;
    EXPECT_EQ(result.error().text(), "png encoding failed: " + c.text);
  }
}

TEST_F(PngFiles, DamagedFilesFailWithTheCodecsMessage) {
  const Bytes good = *encode_png(noise(20, 20, 3));
  Bytes bad_crc = good;
  bad_crc[29] ^= 1;  // the IHDR checksum
  Bytes bad_data = good;
  bad_data[chunks_of(good)[0].data.size() + 8 + 12 + 8 + 2] ^= 0xFF;  // inside the zlib stream
  Bytes not_png = good;
  not_png[1] = 'Q';
  const Bytes signature_only(good.begin(), good.begin() + 8);
  const std::pair<std::string, Bytes> cases[] = {
      {"empty", {}},
      {"signature only", signature_only},
      {"not a png", not_png},
      {"header checksum", bad_crc},
      {"damaged data", bad_data},
      {"cut in the header", Bytes(good.begin(), good.begin() + 20)},
      {"cut in the data", Bytes(good.begin(), good.begin() + good.size() / 2)},
      {"no image data",
       [&] {
         Bytes b(good.begin(), good.begin() + 33);
         const Bytes end = chunk("IEND", {});
         b.insert(b.end(), end.begin(), end.end());
         return b;
       }()},
  };
  for (const auto& [name, bytes] : cases) {
    auto result = decode_bytes(bytes);
    ASSERT_FALSE(result) << name;
    EXPECT_EQ(result.error().kind, EncodeError::Kind::Png) << name;
    EXPECT_FALSE(result.error().detail.empty()) << name;
  }
  auto missing = decode_png(m_dir / "none.png");
  EXPECT_EQ(missing.error().kind, EncodeError::Kind::Io);
  EXPECT_EQ(missing.error().text(), "io error");
}

TEST_F(PngFiles, DeclaredSizesAreCappedBeforeAllocating) {
  auto header_only = [](uint32_t w, uint32_t h, uint8_t depth, uint8_t type) {
    Bytes b{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (const Bytes& c : {chunk("IHDR", ihdr(w, h, depth, type)), chunk("IDAT", {}), chunk("IEND", {})}) {
      b.insert(b.end(), c.begin(), c.end());
    }
    return b;
  };
  for (auto [w, h] : {std::pair{16385u, 1u}, {1u, 16385u}, {50000u, 50000u}, {0x7FFFFFFFu, 0x7FFFFFFFu}}) {
    auto result = decode_bytes(header_only(w, h, 8, 6));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(), "png encoding failed: PNG frame too large to allocate") << w << "x" << h;
  }
  // The pixel cap on its own, with small caps so nothing large is touched.
  const PngLimits limits{64, 1000};
  auto decode_with = [&](const Bytes& bytes) {
    std::FILE* stream = fmemopen(const_cast<uint8_t*>(bytes.data()), bytes.size(), "rb");
    auto result = decode_png_stream(stream, limits);
    std::fclose(stream);
    return result;
  };
  EXPECT_EQ(decode_with(header_only(40, 40, 8, 6)).error().text(),
            "png encoding failed: PNG frame too large to allocate");
  EXPECT_EQ(decode_with(header_only(65, 1, 8, 6)).error().text(),
            "png encoding failed: PNG frame too large to allocate");
  auto within = decode_with(*encode_png(noise(64, 15, 4)));
  EXPECT_TRUE(within) << within.error().text();
}

TEST_F(PngFiles, AnimatedFileGivesItsFirstImage) {
  const RgbaFrame first = noise(4, 3, 5);
  const RgbaFrame second = noise(4, 3, 6);
  const Bytes a = *encode_png(first);
  const auto second_chunks = chunks_of(*encode_png(second));
  auto fctl = [](uint32_t sequence) {
    Bytes d;
    for (uint32_t v : {sequence, 4u, 3u, 0u, 0u}) put_be32(d, v);
    d.insert(d.end(), {0, 1, 0, 10, 0, 0});  // delay 1/10, no dispose, source blend
    return d;
  };
  Bytes actl;
  put_be32(actl, 2);
  put_be32(actl, 0);
  Bytes fdat;
  put_be32(fdat, 2);
  fdat.insert(fdat.end(), second_chunks[1].data.begin(), second_chunks[1].data.end());
  Bytes file(a.begin(), a.begin() + 33);  // signature and IHDR
  for (const Bytes& c : {chunk("acTL", actl), chunk("fcTL", fctl(0))}) file.insert(file.end(), c.begin(), c.end());
  const Bytes idat = chunk("IDAT", chunks_of(a)[1].data);
  file.insert(file.end(), idat.begin(), idat.end());
  for (const Bytes& c : {chunk("fcTL", fctl(1)), chunk("fdAT", fdat), chunk("IEND", {})}) {
    file.insert(file.end(), c.begin(), c.end());
  }
  auto decoded = decode_bytes(file);
  ASSERT_TRUE(decoded) << decoded.error().text();
  EXPECT_EQ(decoded->pixels, first.pixels);
}

}  // namespace
}  // namespace mirel_encode
