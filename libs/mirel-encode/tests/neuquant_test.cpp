#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "mirel_encode/gif.h"
#include "mirel_encode/neuquant.h"

namespace mirel_encode {
namespace {

int distance(Rgba8 a, Rgba8 b) {
  const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b, da = a.a - b.a;
  return dr * dr + dg * dg + db * db + da * da;
}

TEST(NeuQuant, LearnsTheFewColoursOfAScreen) {
  // A page of a few flat colours: every one must come out nearly exact.
  const Rgba8 colours[] = {
      {255, 255, 255, 255}, {30, 30, 30, 255}, {0, 120, 215, 255}, {230, 230, 230, 255}, {200, 30, 40, 255}};
  const int shares[] = {70, 10, 8, 10, 2};
  std::vector<Rgba8> samples;
  std::mt19937 random(1);
  for (int i = 0; i < 200000; ++i) {
    int pick = static_cast<int>(random() % 100);
    int c = 0;
    while (pick >= shares[c]) pick -= shares[c++];
    samples.push_back(colours[c]);
  }
  const NeuQuant quantiser(samples, 255, 7);
  ASSERT_EQ(quantiser.colour_map().size(), 255u);
  for (Rgba8 colour : colours) {
    EXPECT_LE(distance(quantiser.colour_map()[quantiser.nearest(colour)], colour), 3)
        << int(colour.r) << "," << int(colour.g) << "," << int(colour.b);
  }
}

TEST(NeuQuant, NearestIsTheTrueNearestEntry) {
  std::vector<Rgba8> samples;
  std::mt19937 random(2);
  for (int i = 0; i < 50000; ++i) {
    samples.push_back(
        {static_cast<uint8_t>(random()), static_cast<uint8_t>(random()), static_cast<uint8_t>(random()), 255});
  }
  const NeuQuant quantiser(samples, 255, 10);
  const auto& map = quantiser.colour_map();
  for (int i = 0; i < 20000; ++i) {
    const Rgba8 colour{static_cast<uint8_t>(random()), static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                       255};
    int best = 0;
    for (int j = 1; j < static_cast<int>(map.size()); ++j) {
      if (distance(map[j], colour) < distance(map[best], colour)) best = j;
    }
    ASSERT_EQ(quantiser.nearest(colour), best);
  }
}

// Anti-aliased text over a page: many shades, of which the network leaves some off. Refining lowers
// the error over the samples, never raises it, keeps the map's size, and its nearest() finds the
// refined entries.
TEST(NeuQuant, RefiningLowersTheErrorOverTheSamples) {
  std::vector<Rgba8> samples;
  std::mt19937 random(3);
  for (int i = 0; i < 120000; ++i) {
    const uint8_t ink = static_cast<uint8_t>(random() % 400 < 300 ? 250 : random() % 256);
    samples.push_back({ink, static_cast<uint8_t>(ink * 3 / 4), static_cast<uint8_t>(255 - ink / 2), 255});
  }
  const auto error = [&](const NeuQuant& q) {
    uint64_t sum = 0;
    for (const Rgba8& s : samples) sum += static_cast<uint64_t>(distance(q.colour_map()[q.nearest(s)], s));
    return sum;
  };
  NeuQuant quantiser(samples, 64, 10);
  const uint64_t trained = error(quantiser);
  quantiser.refine(samples, 1);
  const uint64_t once = error(quantiser);
  quantiser.refine(samples, 4);
  EXPECT_LT(once, trained);
  EXPECT_LE(error(quantiser), once);
  EXPECT_EQ(quantiser.colour_map().size(), 64u);
  // Refining nothing changes nothing.
  const auto map = quantiser.colour_map();
  quantiser.refine({}, 4);
  EXPECT_EQ(quantiser.colour_map(), map);
}

TEST(NeuQuant, TinyAndEmptyInputsStillGiveAFullMap) {
  EXPECT_EQ(NeuQuant({}, 255, 7).colour_map().size(), 255u);
  const std::vector<Rgba8> one(3, Rgba8{10, 200, 30, 255});
  const NeuQuant quantiser(one, 255, 30);
  EXPECT_LE(distance(quantiser.colour_map()[quantiser.nearest(one[0])], one[0]), 3);
}

TEST(PaletteSampler, FrameByFrameEqualsTheWholeList) {
  // 3 frames of 400 x 300 = 360000 pixels: step 1 would keep them all; 7 frames give step 3.
  std::mt19937 random(3);
  for (int count : {3, 7}) {
    std::vector<RgbaFrame> frames;
    for (int f = 0; f < count; ++f) {
      RgbaFrame frame{std::vector<uint8_t>(400 * 300 * 4), 400, 300};
      for (auto& byte : frame.pixels) byte = static_cast<uint8_t>(random() % 64);
      frames.push_back(std::move(frame));
    }
    const uint64_t total = uint64_t{400} * 300 * count;
    const uint64_t step = total >= 262144 ? total / 262144 : 1;
    PaletteSampler sampler(total);
    for (const RgbaFrame& frame : frames) sampler.add_frame(frame.pixels);
    ASSERT_EQ(sampler.samples().size(), (total + step - 1) / step);
    EXPECT_LT(sampler.samples().size(), 1u << 19);
    // Sample k is pixel k * step of the frames taken as one sequence, with alpha 255.
    for (uint64_t k : {uint64_t{0}, uint64_t{1}, (total - 1) / step}) {
      const uint64_t at = k * step;
      const uint8_t* p = &frames[at / 120000].pixels[(at % 120000) * 4];
      EXPECT_EQ(sampler.samples()[k], (Rgba8{p[0], p[1], p[2], 255}));
    }
    GifPalette whole = build_palette(frames, 7);
    GifPalette streamed = sampler.build(7);
    EXPECT_EQ(palette_bytes(whole), palette_bytes(streamed));
  }
}

// A window of text: flat fills and the anti-aliased shades between ink and paper. The file's
// palette maps it closer than the trained network alone does.
TEST(GifPalette, ScreenPicturesMapCloserThanTheNetworkAlone) {
  std::vector<RgbaFrame> frames{RgbaFrame{std::vector<uint8_t>(320 * 240 * 4), 320, 240}};
  std::mt19937 random(5);
  const Rgba8 fills[] = {{250, 250, 250, 255}, {36, 41, 46, 255}, {0, 120, 215, 255}, {232, 236, 240, 255}};
  for (size_t p = 0; p < 320 * 240; ++p) {
    const size_t x = p % 320, y = p / 320;
    Rgba8 c = fills[(x / 80 + y / 60) % 4];
    if (y % 12 < 9 && random() % 3 == 0) {
      const int ink = static_cast<int>(random() % 256);
      c = {static_cast<uint8_t>((c.r * ink + 36 * (255 - ink)) / 255),
           static_cast<uint8_t>((c.g * ink + 41 * (255 - ink)) / 255),
           static_cast<uint8_t>((c.b * ink + 46 * (255 - ink)) / 255), 255};
    }
    std::memcpy(&frames[0].pixels[p * 4], &c, 4);
  }
  const auto error = [&](GifPalette& palette) {
    const auto table = palette_bytes(palette);
    const std::vector<uint8_t> indices = map_to_palette(palette, frames[0]);
    uint64_t sum = 0;
    for (size_t p = 0; p < indices.size(); ++p) {
      for (int c = 0; c < 3; ++c) {
        const int d = table[indices[p] * 3 + c] - frames[0].pixels[p * 4 + c];
        sum += static_cast<uint64_t>(d * d);
      }
    }
    return sum;
  };
  PaletteSampler sampler(320 * 240);
  sampler.add_frame(frames[0].pixels);
  GifPalette network_only(NeuQuant(sampler.samples(), kGifColours, 10));
  GifPalette palette = build_palette(frames, 10);
  EXPECT_LT(error(palette), error(network_only) * 9 / 10);
}

TEST(GifPalette, IndicesStayBelowTheTransparentEntry) {
  std::vector<RgbaFrame> frames{RgbaFrame{std::vector<uint8_t>(64 * 64 * 4), 64, 64}};
  std::mt19937 random(4);
  for (auto& byte : frames[0].pixels) byte = static_cast<uint8_t>(random());
  GifPalette palette = build_palette(frames, 1);
  const auto table = palette_bytes(palette);
  EXPECT_EQ(table[765] | table[766] | table[767], 0);
  for (uint8_t index : map_to_palette(palette, frames[0])) ASSERT_LE(index, 254);
  // The cache answers the same as a fresh look-up.
  const std::vector<uint8_t> again = map_to_palette(palette, frames[0]);
  EXPECT_EQ(again, map_to_palette(palette, frames[0]));
}

}  // namespace
}  // namespace mirel_encode
