// The written files as an outside reader (ffmpeg's GIF decoder) sees them.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

#include "mirel_encode/gif.h"
#include "mirel_testing/support.h"

namespace mirel_encode {
namespace {

std::string run(const std::string& command) {
  std::string out;
  if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

void fill(RgbaFrame& frame, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint8_t r, uint8_t g, uint8_t b) {
  for (uint32_t y = y0; y < y1; ++y) {
    for (uint32_t x = x0; x < x1; ++x) {
      uint8_t* p = &frame.pixels[(size_t{y} * frame.width + x) * 4];
      p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
    }
  }
}

// A small desktop: a window with a title bar, lines of "text", a gradient panel, a pointer.
std::vector<RgbaFrame> screen_frames() {
  const uint32_t w = 120, h = 80;
  RgbaFrame base{std::vector<uint8_t>(w * h * 4), w, h};
  fill(base, 0, 0, w, h, 32, 60, 110);
  fill(base, 10, 8, 110, 72, 250, 250, 250);
  fill(base, 10, 8, 110, 16, 225, 228, 232);
  for (uint32_t x = 60; x < 106; ++x) fill(base, x, 20, x + 1, 68, static_cast<uint8_t>(x * 5), 140, 200);
  std::mt19937 random(11);
  std::vector<RgbaFrame> frames{base, base};
  RgbaFrame typing = base;
  for (int line = 0; line < 5; ++line) {
    for (uint32_t x = 14; x < 54; ++x) {
      if (random() % 3 != 0) fill(typing, x, 22 + line * 8, x + 1, 27 + line * 8, 30, 30, 30);
    }
    frames.push_back(typing);
  }
  frames.push_back(typing);
  for (uint32_t step = 0; step < 4; ++step) {
    RgbaFrame moved = typing;
    fill(moved, 20 + step * 9, 50, 26 + step * 9, 58, 230, 40, 40);
    frames.push_back(moved);
  }
  frames.push_back(base);  // back to the start: a change all over
  return frames;
}

TEST(GifDecode, EveryImageDecodesToWhatWasDrawn) {
  mirel_testing::TempDir dir;
  const auto frames = screen_frames();
  const GifSettings settings{std::nullopt, 10, 80};
  ASSERT_TRUE(encode_gif(frames, settings, dir / "screen.gif"));

  // What each frame looks like through the palette; runs of equal frames are one image.
  GifPalette palette = build_palette(frames, gif_sample_factor(settings.quality));
  const auto table = palette_bytes(palette);
  std::vector<std::vector<uint8_t>> expected;
  std::vector<int> delays;
  std::vector<uint8_t> last;
  for (const RgbaFrame& frame : frames) {
    const auto indices = map_to_palette(palette, frame);
    if (!expected.empty() && indices == last) {
      delays.back() += 10;
      continue;
    }
    std::vector<uint8_t> rgb;
    for (uint8_t i : indices) rgb.insert(rgb.end(), {table[i * 3], table[i * 3 + 1], table[i * 3 + 2]});
    expected.push_back(std::move(rgb));
    delays.push_back(10);
    last = indices;
  }

  const std::string gif = (dir / "screen.gif").string();
  const std::string raw = run("ffmpeg -v error -i '" + gif + "' -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -");
  const size_t image_bytes = 120 * 80 * 3;
  ASSERT_EQ(raw.size(), expected.size() * image_bytes) << "ffmpeg decoded " << raw.size() / image_bytes << " images";
  double squared = 0;
  size_t samples = 0;
  for (size_t k = 0; k < expected.size(); ++k) {
    const std::string decoded = raw.substr(k * image_bytes, image_bytes);
    ASSERT_EQ(decoded, std::string(expected[k].begin(), expected[k].end())) << "image " << k;
  }
  // And the palette is close to the drawing itself.
  size_t k = 0;
  last.clear();
  for (const RgbaFrame& frame : frames) {
    const auto indices = map_to_palette(palette, frame);
    if (k > 0 && indices == last) continue;
    const std::string decoded = raw.substr(k * image_bytes, image_bytes);
    for (size_t i = 0; i < size_t{120} * 80; ++i) {
      for (int c = 0; c < 3; ++c) {
        const double d = double(uint8_t(decoded[i * 3 + c])) - frame.pixels[i * 4 + c];
        squared += d * d;
        ++samples;
      }
    }
    last = indices;
    ++k;
  }
  const double psnr = 10 * std::log10(255.0 * 255.0 / std::max(squared / samples, 1e-9));
  EXPECT_GT(psnr, 36.0);

  const std::string durations =
      run("ffprobe -v error -select_streams v -show_entries packet=duration -of csv=p=0 '" + gif + "'");
  std::string want;
  for (int d : delays) want += std::to_string(d) + "\n";
  EXPECT_EQ(durations, want);
}

}  // namespace
}  // namespace mirel_encode
