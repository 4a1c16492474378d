#include "mirel_capture/pointer_shape.h"

#include <gtest/gtest.h>

#include <array>

namespace mirel_capture {
namespace {

// A w × h BGRA frame filled with one pixel value.
std::vector<uint8_t> frame_of(uint32_t w, uint32_t h, std::array<uint8_t, 4> px) {
  std::vector<uint8_t> f(size_t{w} * h * 4);
  for (size_t i = 0; i < f.size(); i += 4) std::copy(px.begin(), px.end(), f.begin() + i);
  return f;
}

std::array<uint8_t, 4> pixel(const std::vector<uint8_t>& f, uint32_t w, uint32_t x, uint32_t y) {
  const size_t at = (size_t{y} * w + x) * 4;
  return {f[at], f[at + 1], f[at + 2], f[at + 3]};
}

PointerShape one_pixel(PointerKind kind, std::array<uint8_t, 4> px) {
  return PointerShape{{px[0], px[1], px[2], px[3]}, 1, 1, 4, kind};
}

TEST(DrawPointer, ColourBlendsByAlphaWithRoundingAndNeverTouchesFrameAlpha) {
  struct Case {
    std::array<uint8_t, 4> shape;
    std::array<uint8_t, 4> expected;
  };
  // Frame pixel (100, 50, 200, 77).
  const Case cases[] = {
      {{10, 20, 30, 255}, {10, 20, 30, 77}},
      {{10, 20, 30, 0}, {100, 50, 200, 77}},
      // (s*128 + f*127 + 127) / 255
      {{255, 0, 0, 128}, {178, 25, 100, 77}},
  };
  for (const Case& c : cases) {
    auto f = frame_of(1, 1, {100, 50, 200, 77});
    draw_pointer_shape(f.data(), 1, 1, 0, 0, one_pixel(PointerKind::Colour, c.shape));
    EXPECT_EQ(pixel(f, 1, 0, 0), c.expected);
  }
}

TEST(DrawPointer, MaskedColourReplacesWhereTheMaskIsZeroAndXorsElsewhere) {
  auto f = frame_of(1, 1, {0x0F, 0xF0, 0xAA, 9});
  draw_pointer_shape(f.data(), 1, 1, 0, 0, one_pixel(PointerKind::MaskedColour, {1, 2, 3, 0}));
  EXPECT_EQ(pixel(f, 1, 0, 0), (std::array<uint8_t, 4>{1, 2, 3, 9}));
  f = frame_of(1, 1, {0x0F, 0xF0, 0xAA, 9});
  draw_pointer_shape(f.data(), 1, 1, 0, 0, one_pixel(PointerKind::MaskedColour, {0xFF, 0xFF, 0x0F, 0xFF}));
  EXPECT_EQ(pixel(f, 1, 0, 0), (std::array<uint8_t, 4>{0xF0, 0x0F, 0xA5, 9}));
}

TEST(DrawPointer, MonochromeAndXorPlanes) {
  // 4 pixels wide, one row: AND plane 1100, XOR plane 1010 (MSB first).
  PointerShape shape{{0b11000000, 0b10100000}, 4, 2, 1, PointerKind::Monochrome};
  auto f = frame_of(4, 1, {0x10, 0x20, 0x30, 40});
  draw_pointer_shape(f.data(), 4, 1, 0, 0, shape);
  EXPECT_EQ(pixel(f, 4, 0, 0), (std::array<uint8_t, 4>{0xEF, 0xDF, 0xCF, 40}));  // AND 1 XOR 1: inverted
  EXPECT_EQ(pixel(f, 4, 1, 0), (std::array<uint8_t, 4>{0x10, 0x20, 0x30, 40}));  // AND 1 XOR 0: unchanged
  EXPECT_EQ(pixel(f, 4, 2, 0), (std::array<uint8_t, 4>{0xFF, 0xFF, 0xFF, 40}));  // AND 0 XOR 1: white
  EXPECT_EQ(pixel(f, 4, 3, 0), (std::array<uint8_t, 4>{0x00, 0x00, 0x00, 40}));  // AND 0 XOR 0: black
}

TEST(DrawPointer, ClippedToTheFrameAndToTheShapeBuffer) {
  // A 2 × 2 opaque shape.
  PointerShape shape{std::vector<uint8_t>(16, 0), 2, 2, 8, PointerKind::Colour};
  for (size_t i = 3; i < 16; i += 4) shape.bytes[i] = 255;

  auto f = frame_of(3, 3, {9, 9, 9, 9});
  draw_pointer_shape(f.data(), 3, 3, -1, -1, shape);  // partly outside: only (0, 0) is drawn
  EXPECT_EQ(pixel(f, 3, 0, 0), (std::array<uint8_t, 4>{0, 0, 0, 9}));
  EXPECT_EQ(pixel(f, 3, 1, 0), (std::array<uint8_t, 4>{9, 9, 9, 9}));
  EXPECT_EQ(pixel(f, 3, 0, 1), (std::array<uint8_t, 4>{9, 9, 9, 9}));

  const auto untouched = frame_of(3, 3, {9, 9, 9, 9});
  for (auto [x, y] : {std::pair{3, 0}, std::pair{0, 3}, std::pair{-2, 0}, std::pair{-2147483647, 2147483647}}) {
    f = untouched;
    draw_pointer_shape(f.data(), 3, 3, x, y, shape);
    EXPECT_EQ(f, untouched);
  }

  // A buffer shorter than width × height claims: the missing pixels are skipped.
  PointerShape short_shape = shape;
  short_shape.bytes.resize(12);
  f = untouched;
  draw_pointer_shape(f.data(), 3, 3, 0, 0, short_shape);
  EXPECT_EQ(pixel(f, 3, 1, 1), (std::array<uint8_t, 4>{9, 9, 9, 9}));
  EXPECT_EQ(pixel(f, 3, 0, 1), (std::array<uint8_t, 4>{0, 0, 0, 9}));

  PointerShape mono_short{{0xFF}, 8, 2, 1, PointerKind::Monochrome};  // XOR row missing
  f = untouched;
  draw_pointer_shape(f.data(), 3, 3, 0, 0, mono_short);
  EXPECT_EQ(f, untouched);
}

TEST(DrawPointer, PremultipliedCursorWordsBecomeStraightAlpha) {
  const uint32_t argb[] = {0xFF102030u, 0x80400000u, 0x00000000u};
  PointerShape shape = pointer_shape_from_premultiplied_argb(argb, 3, 1);
  EXPECT_EQ(shape.pitch, 12u);
  EXPECT_EQ(shape.kind, PointerKind::Colour);
  const std::vector<uint8_t> expected = {0x30, 0x20, 0x10, 0xFF, 0, 0, 0x80, 0x80, 0, 0, 0, 0};
  EXPECT_EQ(shape.bytes, expected);
  // Drawn over white, the half-transparent red pixel gives what the premultiplied blend gives.
  auto f = frame_of(3, 1, {255, 255, 255, 255});
  draw_pointer_shape(f.data(), 3, 1, 0, 0, shape);
  EXPECT_EQ(pixel(f, 3, 1, 0), (std::array<uint8_t, 4>{127, 127, 191, 255}));
}

}  // namespace
}  // namespace mirel_capture
