#include "mirel_render/compositor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>

#include "damage.h"
#include "frame_uniforms.h"
#include "gpu_test_support.h"

namespace mirel_render {
namespace {

Compositor* shared_compositor() { return testing::shared_on_gpu<Compositor>(); }

#define MIREL_REQUIRE_COMPOSITOR()              \
  Compositor* compositor = shared_compositor(); \
  if (compositor == nullptr) GTEST_SKIP() << "no usable GPU adapter on this machine"

struct Picture {
  std::vector<uint8_t> bgra;
  uint32_t width;
  uint32_t height;
};

// A recognisable screen: a blue-to-green ramp, a white grid every 20 px and a red block top-left.
Picture test_screen(uint32_t w, uint32_t h) {
  Picture p{std::vector<uint8_t>(static_cast<size_t>(w) * h * 4), w, h};
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* px = &p.bgra[(static_cast<size_t>(y) * w + x) * 4];
      const bool grid = x % 20 == 0 || y % 20 == 0;
      const bool block = x < w / 4 && y < h / 4;
      px[0] = grid ? 255 : static_cast<uint8_t>(255 * x / w);
      px[1] = grid ? 255 : static_cast<uint8_t>(255 * y / h);
      px[2] = grid || block ? 255 : 30;
      if (block && !grid) px[0] = px[1] = 0;
      px[3] = 255;
    }
  }
  return p;
}

Scene framed(uint32_t w, uint32_t h, double padding = 0.0, double corner = 0.0) {
  Scene s;
  const double m = padding * std::min(w, h);
  s.dst_min = {m, m};
  s.dst_size = {std::max(w - 2 * m, 1.0), std::max(h - 2 * m, 1.0)};
  s.corner_radius = corner * std::min(w, h);
  return s;
}

Backdrop solid(Rgba c) {
  Backdrop b;
  b.from = b.to = c;
  return b;
}

const uint8_t* at(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t x, uint32_t y) {
  return &rgba[(static_cast<size_t>(y) * width + x) * 4];
}

// Compares with the stored picture; MIREL_UPDATE_GOLDENS=1 stores the new one instead. The result
// is also written next to the test binary for a look.
void expect_golden(const std::string& name, const std::vector<uint8_t>& rgba, uint32_t w, uint32_t h) {
  const std::string golden = std::string(TARNO_TEST_DATA_DIR) + "/tests/golden/" + name + ".png";
  const std::string actual = std::string(TARNO_BINARY_DIR) + "/render-" + name + ".png";
  ASSERT_TRUE(testing::write_png(actual, rgba, w, h));
  if (std::getenv("MIREL_UPDATE_GOLDENS") != nullptr) {
    ASSERT_TRUE(testing::write_png(golden, rgba, w, h));
    return;
  }
  std::vector<uint8_t> expected;
  uint32_t ew = 0;
  uint32_t eh = 0;
  ASSERT_TRUE(testing::read_png(golden, expected, ew, eh)) << golden;
  ASSERT_EQ(ew, w);
  ASSERT_EQ(eh, h);
  // Software rasterisers differ in the last bits and at anti-aliased edges, never in what is drawn.
  size_t off = 0;
  int worst = 0;
  for (size_t i = 0; i < rgba.size(); ++i) {
    const int d = std::abs(int(rgba[i]) - int(expected[i]));
    worst = std::max(worst, d);
    if (d > 6) ++off;
  }
  EXPECT_LE(off, rgba.size() / 500) << name << ": " << off << " channels off by more than 6 (worst " << worst
                                    << "), see " << actual;
}

TEST(FrameUniforms, ValueTable) {
  Scene scene = framed(100, 100);
  scene.masks = {{{1, 2, 3, 4}, 1}, {{5, 6, 7, 8}, 2}};
  const Backdrop b = solid({0.1F, 0.2F, 0.3F, 1});
  Uniforms u = composite_uniforms(scene, b, 100, 100, 1, 1, 0);
  EXPECT_EQ(u.mask_count, 2u);
  EXPECT_EQ(u.mask_style[0][0], 0.0F);
  EXPECT_EQ(u.mask_style[1][0], 1.0F);
  EXPECT_EQ(u.mask_rect[1][3], 8.0F);
  EXPECT_EQ(u.blur, 0.0F);
  EXPECT_EQ(u.prev_size[0], u.src_size[0]);
  EXPECT_EQ(u.shadow_strength, 0.0F);
  EXPECT_EQ(u.spotlight[3], 0.0F);
  // Masks past the first eight go to the following blocks, eight at a time.
  scene.masks.assign(19, {{0, 0, 1, 1}, 2});
  EXPECT_EQ(composite_uniforms(scene, b, 100, 100, 1, 1, 0).mask_count, 8u);
  EXPECT_EQ(composite_uniforms(scene, b, 100, 100, 1, 1, 8).mask_count, 8u);
  EXPECT_EQ(composite_uniforms(scene, b, 100, 100, 1, 1, 16).mask_count, 3u);
}

TEST(FrameUniforms, CoverScaleAndCameraCrop) {
  float scale[2];
  cover_scale(1080, 1920, 1920, 1080, scale);
  EXPECT_NEAR(scale[0], 0.3164, 1e-4);
  EXPECT_EQ(scale[1], 1.0F);

  struct Case {
    Rect rect;
    uint32_t cw, ch;
    bool mirror;
    float uv_min_x, uv_min_y, uv_size_x, uv_size_y, shadow;
  };
  const Case cases[] = {
      {{0, 0, 100, 100}, 1920, 1080, false, 0.21875F, 0, 0.5625F, 1, 6},
      {{0, 0, 100, 100}, 1920, 1080, true, 0.78125F, 0, -0.5625F, 1, 6},
      {{0, 0, 160, 90}, 640, 480, false, 0, 0.125F, 1, 0.75F, 5.4F},
      {{0, 0, 20, 20}, 640, 640, false, 0, 0, 1, 1, 2},
  };
  for (const auto& c : cases) {
    Cam cam = camera_uniforms({c.rect, 10, 0, c.mirror}, c.cw, c.ch, 200, 200);
    EXPECT_NEAR(cam.uv_min[0], c.uv_min_x, 1e-6);
    EXPECT_NEAR(cam.uv_min[1], c.uv_min_y, 1e-6);
    EXPECT_NEAR(cam.uv_size[0], c.uv_size_x, 1e-6);
    EXPECT_NEAR(cam.uv_size[1], c.uv_size_y, 1e-6);
    EXPECT_NEAR(cam.shadow, c.shadow, 1e-5);
  }
}

TEST(FrameUniforms, MotionSmearSplitsTheTapsInTwoRuns) {
  struct Case {
    const char* name;
    double src_min_x, src_min_y, prev_min_x, prev_min_y, prev_size_x;
    bool smeared;
    uint32_t first, second;
  };
  // A 1920 x 1080 screen cropped to 0.6 of each side and drawn 1812 x 972.
  const Case cases[] = {
      {"still", 0.2, 0.2, 0.2, 0.2, 0.6, true, 2, 1},
      {"60 px to the right", 0.2, 0.2, 0.18, 0.2, 0.6, true, 6, 2},
      {"2.5 px up", 0.2, 0.2, 0.2, 0.2 + 2.5 / 972 * 0.6, 0.6, true, 2, 2},
      {"6 px: seven taps, one run", 0.2, 0.2, 0.2 - 5.5 / 1812 * 0.6, 0.2, 0.6, true, 7, 1},
      {"a size change far below a texel", 0.2, 0.2, 0.18, 0.2, 0.6 + 2e-6, true, 6, 2},
      {"a zoom in, moving right", 0.2, 0.2, 0.18, 0.2, 0.61, true, 6, 2},
      {"a zoom about the middle: 7 taps take 8", 0.2, 0.2, 0.2 - 5.5 / 1812 * 0.6, 0.2, 0.6 + 11.0 / 1812 * 0.6, true,
       4, 2},
      {"a zoom of a pixel each side: tap by tap", 0.2, 0.2, 0.2 - 1.0 / 1812 * 0.6, 0.2, 0.6 + 2.0 / 1812 * 0.6, false,
       0, 0},
  };
  Scene scene = framed(1920, 1080);
  scene.dst_min = {54, 54};
  scene.dst_size = {1812, 972};
  scene.src_size = {0.6, 0.6};
  scene.motion_blur = true;
  for (const auto& c : cases) {
    scene.src_min = {c.src_min_x, c.src_min_y};
    scene.prev_src_min = {c.prev_min_x, c.prev_min_y};
    scene.prev_src_size = {c.prev_size_x, 0.6};
    const Uniforms u = composite_uniforms(scene, solid({0, 0, 0, 1}), 1920, 1080, 1, 1, 0);
    const auto smear = motion_smear(u, 1920, 1080);
    ASSERT_EQ(smear.has_value(), c.smeared) << c.name;
    if (!smear) continue;
    EXPECT_EQ(smear->first, c.first) << c.name;
    EXPECT_EQ(smear->second, c.second) << c.name;
    // At both edges of the frame the last tap lands where that edge's point was one exposure earlier.
    const uint32_t last = smear->first * smear->second - 1;
    for (const double l : {0.0, 1.0}) {
      const double x = u.src_min[0] + l * u.src_size[0];
      const double y = u.src_min[1] + l * u.src_size[1];
      EXPECT_NEAR(x - last * (smear->step[0] + smear->grow[0] * x), c.prev_min_x + l * c.prev_size_x, 1e-6) << c.name;
      EXPECT_NEAR(y - last * (smear->step[1] + smear->grow[1] * y), c.prev_min_y + l * 0.6, 1e-6) << c.name;
    }
  }
  Uniforms still = composite_uniforms(framed(1920, 1080), solid({0, 0, 0, 1}), 1920, 1080, 1, 1, 0);
  EXPECT_FALSE(motion_smear(still, 1920, 1080)) << "no motion blur";
  // Drawn as small as the editor's stage shows it (1131 x 636, the screen zoomed 1.8 times), the
  // screen is about as large as it is: a pan or a zoom of a few pixels is drawn tap by tap, and only
  // the longest pan is smeared.
  Scene stage = framed(1131, 636);
  stage.dst_min = {40, 40};
  stage.dst_size = {1051, 556};
  stage.src_min = {0.2, 0.2};
  stage.src_size = {1 / 1.8, 1 / 1.8};
  stage.motion_blur = true;
  const auto smeared_on_stage = [&](double pan_texels, double zoom_texels) {
    stage.prev_src_min = {0.2 - (pan_texels + zoom_texels / 2) / 1920, 0.2 - zoom_texels / 2 / 1080};
    stage.prev_src_size = {1 / 1.8 + zoom_texels / 1920, 1 / 1.8 + zoom_texels / 1080};
    Uniforms u = composite_uniforms(stage, solid({0, 0, 0, 1}), 1131, 636, 1, 1, 0);
    set_blur_scale(u, 1920, 1080);
    return motion_smear(u, 1920, 1080).has_value();
  };
  EXPECT_FALSE(smeared_on_stage(2.3, 0));
  EXPECT_FALSE(smeared_on_stage(4.3, 0));
  EXPECT_FALSE(smeared_on_stage(9.7, 0));
  EXPECT_TRUE(smeared_on_stage(40, 0));
  EXPECT_FALSE(smeared_on_stage(0, 13.3));

  // The smear covers the crop and the crop where the second run reaches, and stays on the screen.
  scene.src_min = {0.2, 0.2};
  scene.prev_src_min = {0.18, 0.2};
  scene.prev_src_size = {0.6, 0.6};
  Uniforms u = composite_uniforms(scene, solid({0, 0, 0, 1}), 1920, 1080, 1, 1, 0);
  EXPECT_EQ(smear_rect(u, *motion_smear(u, 1920, 1080), 1920, 1080), (PixelRect{360, 213, 1539, 867}));
  scene.src_min = {0.0, 0.4};
  scene.prev_src_min = {0.02, 0.4};
  u = composite_uniforms(scene, solid({0, 0, 0, 1}), 1920, 1080, 1, 1, 0);
  EXPECT_EQ(smear_rect(u, *motion_smear(u, 1920, 1080), 1920, 1080), (PixelRect{0, 429, 1176, 1080}));
}

// A pan's motion blur drawn through the smear against the same blur tap by tap (a crop that grows
// by a twentieth of a texel takes every tap at every pixel), with masks that read the blurred screen.
TEST(Compositor, PanBlurThroughTheSmearMatchesTheBlurTapByTap) {
  MIREL_REQUIRE_COMPOSITOR();
  auto screen = test_screen(320, 180);
  struct Case {
    const char* name;
    Vec2 src_min, prev_min, src_size;
  };
  const Case cases[] = {
      {"zoomed 2x, moving right", {0.3, 0.25}, {0.22, 0.25}, {0.5, 0.5}},
      {"moving up and left from the screen's edge", {0.0, 0.1}, {0.03, 0.0}, {0.6, 0.6}},
      {"a slow pan, 3 px", {0.2, 0.2}, {0.195, 0.2}, {0.6, 0.6}},
  };
  for (const auto& c : cases) {
    Scene scene = framed(320, 180, 0.05, 0.03);
    scene.src_min = c.src_min;
    scene.src_size = c.src_size;
    scene.motion_blur = true;
    scene.prev_src_min = c.prev_min;
    scene.prev_src_size = c.src_size;
    scene.masks = {{{20, 20, 60, 50}, 2}, {{150, 70, 60, 40}, 1}};
    Scene tap_by_tap = scene;
    tap_by_tap.prev_src_size = {c.src_size.x + 0.05 / 320, c.src_size.y};
    const Backdrop b = solid({0.1F, 0.1F, 0.12F, 1});
    auto smeared = compositor->render_frame({screen.bgra, 320, 180}, {320, 180}, scene, b, nullptr);
    auto taps = compositor->render_frame({screen.bgra, 320, 180}, {320, 180}, tap_by_tap, b, nullptr);
    ASSERT_TRUE(smeared && taps) << c.name;
    double squared = 0;
    int worst = 0;
    for (size_t i = 0; i < smeared->size(); ++i) {
      if (i % 4 == 3) continue;
      const int d = int((*smeared)[i]) - int((*taps)[i]);
      squared += d * d;
      worst = std::max(worst, std::abs(d));
    }
    const double psnr = 10 * std::log10(255.0 * 255.0 / std::max(squared / (320 * 180 * 3), 1e-12));
    EXPECT_GE(psnr, 36.0) << c.name;
    EXPECT_LE(worst, 24) << c.name;
  }
}

// The source at texture point (u, v), filtered bilinearly between texel centres, clamped to the edge.
std::array<double, 3> bilinear(const Picture& p, double u, double v) {
  const double x = u * p.width - 0.5;
  const double y = v * p.height - 0.5;
  const double x0 = std::floor(x);
  const double y0 = std::floor(y);
  std::array<double, 3> sum{};
  for (int dy = 0; dy < 2; ++dy) {
    for (int dx = 0; dx < 2; ++dx) {
      const double w = (dx ? x - x0 : 1 - (x - x0)) * (dy ? y - y0 : 1 - (y - y0));
      const auto tx = static_cast<uint32_t>(std::clamp<double>(x0 + dx, 0, p.width - 1));
      const auto ty = static_cast<uint32_t>(std::clamp<double>(y0 + dy, 0, p.height - 1));
      const uint8_t* bgra = &p.bgra[(static_cast<size_t>(ty) * p.width + tx) * 4];
      for (int c = 0; c < 3; ++c) sum[c] += w * bgra[2 - c];
    }
  }
  return sum;
}

// A zoom's motion blur drawn through the smear against the blur worked out tap by tap on the CPU,
// twelve taps from the earlier crop to this one, over the frame's inside (the taps drawn one by one
// come to 38-56 dB of it).
TEST(Compositor, ZoomBlurThroughTheSmearMatchesTheBlurTapByTap) {
  MIREL_REQUIRE_COMPOSITOR();
  const Picture screen = test_screen(320, 180);
  struct Case {
    const char* name;
    Vec2 src_min, src_size, prev_min, prev_size;
    uint32_t width, height;  // drawn at; the whole screen is smeared only where it shows larger
  };
  const Case cases[] = {
      {"zooming in, moving right", {0.3, 0.25}, {0.5, 0.5}, {0.27, 0.24}, {0.52, 0.52}, 320, 180},
      {"zooming out about the middle", {0.2, 0.2}, {0.6, 0.6}, {0.21, 0.21}, {0.58, 0.58}, 320, 180},
      {"zooming in from the whole screen", {0.0, 0.0}, {0.95, 0.95}, {0.0, 0.0}, {1.0, 1.0}, 640, 360},
  };
  for (const auto& c : cases) {
    const uint32_t w = c.width, h = c.height;
    Scene scene = framed(w, h);
    scene.src_min = c.src_min;
    scene.src_size = c.src_size;
    scene.motion_blur = true;
    scene.prev_src_min = c.prev_min;
    scene.prev_src_size = c.prev_size;
    const Backdrop b = solid({0.1F, 0.1F, 0.12F, 1});
    Uniforms u = composite_uniforms(scene, b, w, h, 1, 1, 0);
    set_blur_scale(u, 320, 180);
    ASSERT_TRUE(motion_smear(u, 320, 180)) << c.name;
    auto out = compositor->render_frame({screen.bgra, 320, 180}, {w, h}, scene, b, nullptr);
    ASSERT_TRUE(out) << c.name;
    double squared = 0;
    int worst = 0;
    size_t count = 0;
    for (uint32_t y = 2; y < h - 2; ++y) {
      for (uint32_t x = 2; x < w - 2; ++x) {
        const double lx = (x + 0.5) / w;
        const double ly = (y + 0.5) / h;
        std::array<double, 3> sum{};
        for (int i = 0; i < 12; ++i) {
          const double k = i / 11.0;
          const auto tap = bilinear(screen,
                                    c.prev_min.x + (c.src_min.x - c.prev_min.x) * k +
                                        lx * (c.prev_size.x + (c.src_size.x - c.prev_size.x) * k),
                                    c.prev_min.y + (c.src_min.y - c.prev_min.y) * k +
                                        ly * (c.prev_size.y + (c.src_size.y - c.prev_size.y) * k));
          for (int ch = 0; ch < 3; ++ch) sum[ch] += tap[ch] / 12;
        }
        const uint8_t* p = at(*out, w, x, y);
        for (int ch = 0; ch < 3; ++ch) {
          const double d = p[ch] - sum[ch];
          squared += d * d;
          worst = std::max(worst, static_cast<int>(std::lround(std::abs(d))));
          ++count;
        }
      }
    }
    // The smear filters twice (the source, then the smear), which softens the 1-px grid a little:
    // 33-37 dB here, where a smear stepping the wrong way falls below 20.
    const double psnr = 10 * std::log10(255.0 * 255.0 / std::max(squared / count, 1e-12));
    EXPECT_GE(psnr, 31.0) << c.name;
    EXPECT_LE(worst, 48) << c.name;
  }
}

// The composite is drawn over opaque black: a translucent backdrop or screen shows darkened, and
// the output stays opaque, in the frame's inside, its edge and the backdrop around it.
TEST(Compositor, TranslucentColoursShowOverOpaqueBlack) {
  MIREL_REQUIRE_COMPOSITOR();
  Picture screen{std::vector<uint8_t>(64 * 64 * 4), 64, 64};
  for (size_t i = 0; i < screen.bgra.size(); i += 4) {
    screen.bgra[i] = 40;       // blue
    screen.bgra[i + 1] = 200;  // green
    screen.bgra[i + 2] = 240;  // red
    screen.bgra[i + 3] = 128;
  }
  Scene scene = framed(128, 96, 0.25, 0.05);
  const Backdrop half = solid({1, 0.5F, 0, 0.5F});
  auto out = compositor->render_frame({screen.bgra, 64, 64}, {128, 96}, scene, half, nullptr);
  ASSERT_TRUE(out) << out.error();
  struct Case {
    const char* name;
    uint32_t x, y;
    int r, g, b;
  };
  const Case cases[] = {
      {"backdrop", 4, 4, 128, 64, 0},
      {"inside", 64, 48, 120, 100, 20},
  };
  for (const auto& c : cases) {
    const uint8_t* p = at(*out, 128, c.x, c.y);
    EXPECT_NEAR(p[0], c.r, 1) << c.name;
    EXPECT_NEAR(p[1], c.g, 1) << c.name;
    EXPECT_NEAR(p[2], c.b, 1) << c.name;
  }
  for (size_t i = 3; i < out->size(); i += 4) ASSERT_EQ((*out)[i], 255) << "pixel " << i / 4;
}

TEST(Compositor, GradientEndpointsAndFrameEdge) {
  MIREL_REQUIRE_COMPOSITOR();
  auto screen = test_screen(64, 64);
  Scene scene = framed(128, 128, 0.25);  // screen at 32..96
  Backdrop b;
  b.from = {1, 0, 0, 1};
  b.to = {0, 0, 1, 1};
  b.direction = {0.7071F, 0.7071F};
  auto out = compositor->render_frame({screen.bgra, 64, 64}, {128, 128}, scene, b, nullptr);
  ASSERT_TRUE(out) << out.error();
  EXPECT_GE(at(*out, 128, 0, 0)[0], 250);      // bg at the top-left
  EXPECT_GE(at(*out, 128, 127, 127)[2], 250);  // bg2 at the bottom-right
  // Degenerate axis: the first stop everywhere.
  b.direction = {0, 0};
  out = compositor->render_frame({screen.bgra, 64, 64}, {128, 128}, scene, b, nullptr);
  ASSERT_TRUE(out);
  EXPECT_GE(at(*out, 128, 127, 127)[0], 250);
  EXPECT_LE(at(*out, 128, 127, 127)[2], 2);
}

// The frame's inside, edge band and outside are drawn by separate draws; every pixel clearly inside
// the rounded box shows the screen and every one clearly outside the backdrop, at any corner radius.
TEST(Compositor, TheFrameShowsExactlyItsRoundedBoxAtEveryRadius) {
  MIREL_REQUIRE_COMPOSITOR();
  Picture white{std::vector<uint8_t>(32 * 32 * 4, 255), 32, 32};
  const Backdrop black = solid({0, 0, 0, 1});
  for (const double radius : {0.0, 6.0, 14.0, 25.0, 40.0, -5.0}) {
    Scene scene = framed(120, 80);
    scene.dst_min = {10.3, 12.6};
    scene.dst_size = {96.4, 50.2};
    scene.corner_radius = radius;
    scene.masks = {{{30, 20, 30, 20}, 1}};
    auto out = compositor->render_frame({white.bgra, 32, 32}, {120, 80}, scene, black, nullptr);
    ASSERT_TRUE(out) << radius;
    int wrong = 0;
    for (uint32_t y = 0; y < 80; ++y)
      for (uint32_t x = 0; x < 120; ++x) {
        const double px = x + 0.5 - (scene.dst_min.x + scene.dst_size.x / 2);
        const double py = y + 0.5 - (scene.dst_min.y + scene.dst_size.y / 2);
        const double qx = std::abs(px) - scene.dst_size.x / 2 + radius;
        const double qy = std::abs(py) - scene.dst_size.y / 2 + radius;
        const double d = std::min(std::max(qx, qy), 0.0) + std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) - radius;
        const uint8_t r = at(*out, 120, x, y)[0];
        if ((d < -2.5 && r != 255) || (d > 2.5 && r != 0)) ++wrong;
      }
    EXPECT_EQ(wrong, 0) << "corner radius " << radius;
  }
}

TEST(Compositor, SpotlightDimsOutsideItsCircle) {
  MIREL_REQUIRE_COMPOSITOR();
  Picture white{std::vector<uint8_t>(200 * 200 * 4, 255), 200, 200};
  Scene scene = framed(400, 400);
  scene.spotlight_on = true;
  scene.spotlight_center = {200, 200};
  scene.spotlight_radius = 100;
  scene.spotlight_dim = 0.72F;
  auto out = compositor->render_frame({white.bgra, 200, 200}, {400, 400}, scene, solid({0, 0, 0, 1}), nullptr);
  ASSERT_TRUE(out) << out.error();
  EXPECT_GE(at(*out, 400, 240, 200)[0], 254);              // 40 px away: undimmed
  EXPECT_NEAR(at(*out, 400, 320, 200)[0], 0.28 * 255, 2);  // 120 px away
}

TEST(Compositor, EveryMaskIsAppliedEvenPastEight) {
  MIREL_REQUIRE_COMPOSITOR();
  // Each source pixel different, so a mosaic block shows one colour where the screen shows many.
  auto screen = test_screen(320, 180);
  Scene scene = framed(320, 180);
  for (int i = 0; i < 10; ++i) scene.masks.push_back({{10.0 + 30 * i, 100, 28, 28}, 1});
  auto out = compositor->render_frame({screen.bgra, 320, 180}, {320, 180}, scene, solid({0, 0, 0, 1}), nullptr);
  ASSERT_TRUE(out) << out.error();
  auto plain =
      compositor->render_frame({screen.bgra, 320, 180}, {320, 180}, framed(320, 180), solid({0, 0, 0, 1}), nullptr);
  ASSERT_TRUE(plain);
  for (int i = 0; i < 10; ++i) {
    // Inside one 14 px cell of mask i the colour is constant; the bare screen is not.
    const uint32_t x0 = 10 + 30 * i + 16;
    const uint32_t x = (x0 / 14) * 14 + 2;
    const uint32_t y = (112 / 14) * 14 + 2;
    for (int c = 0; c < 3; ++c)
      EXPECT_EQ(at(*out, 320, x, y)[c], at(*out, 320, x + 8, y + 8)[c]) << "mask " << i << " channel " << c;
    EXPECT_NE(at(*plain, 320, x, y)[2], at(*plain, 320, x + 8, y + 8)[2]) << "mask " << i;
  }
}

// Two frames in flight read back exactly what one-at-a-time renders give, also across a change of size.
TEST(Compositor, SubmittedFramesAreCollectedLater) {
  MIREL_REQUIRE_COMPOSITOR();
  auto screen = test_screen(64, 36);
  Scene a = framed(64, 36, 0.1, 0.1);
  Scene b = framed(64, 36);
  b.shapes.push_back({{1, 0, 0, 1}, {5, 5, 20, 10}, 2, true, false});
  const Backdrop back = solid({0.2F, 0.3F, 0.4F, 1});
  const auto expect_a = compositor->render_frame({screen.bgra, 64, 36}, {64, 36}, a, back, nullptr);
  const auto expect_b = compositor->render_frame({screen.bgra, 64, 36}, {64, 36}, b, back, nullptr);
  ASSERT_TRUE(expect_a && expect_b);

  auto first = compositor->submit_frame({screen.bgra, 64, 36}, {64, 36}, a, back, nullptr);
  auto second = compositor->submit_frame({screen.bgra, 64, 36}, {64, 36}, b, back, nullptr);
  ASSERT_TRUE(first && second);
  // Another size in between does not lose them.
  ASSERT_TRUE(compositor->render_frame({screen.bgra, 64, 36}, {32, 18}, a, back, nullptr));
  std::vector<uint8_t> got(64 * 36 * 4);
  ASSERT_TRUE(compositor->collect_frame(*first, got));
  EXPECT_EQ(got, *expect_a);
  ASSERT_TRUE(compositor->collect_frame(*second, got));
  EXPECT_EQ(got, *expect_b);
  EXPECT_FALSE(compositor->collect_frame(*second, got));

  // A frame drawn and collected by another caller while two wait (a seek during an export) loses
  // neither of them.
  auto one = compositor->submit_frame({screen.bgra, 64, 36}, {64, 36}, a, back, nullptr);
  auto two = compositor->submit_frame({screen.bgra, 64, 36}, {64, 36}, b, back, nullptr);
  ASSERT_TRUE(one && two);
  const auto seek = compositor->render_frame({screen.bgra, 64, 36}, {64, 36}, b, back, nullptr);
  ASSERT_TRUE(seek) << seek.error();
  EXPECT_EQ(*seek, *expect_b);
  auto three = compositor->submit_frame({screen.bgra, 64, 36}, {64, 36}, a, back, nullptr);
  ASSERT_TRUE(three);
  ASSERT_TRUE(compositor->collect_frame(*one, got));
  EXPECT_EQ(got, *expect_a);
  ASSERT_TRUE(compositor->collect_frame(*two, got));
  EXPECT_EQ(got, *expect_b);
  ASSERT_TRUE(compositor->collect_frame(*three, got));
  EXPECT_EQ(got, *expect_a);

  // Frames nobody collects are given up past a few.
  std::vector<mirel_render::FrameTicket> left;
  for (int i = 0; i < 6; ++i)
    left.push_back(*compositor->submit_frame({screen.bgra, 64, 36}, {64, 36}, a, back, nullptr));
  EXPECT_FALSE(compositor->collect_frame(left.front(), got));
  ASSERT_TRUE(compositor->collect_frame(left.back(), got));
  EXPECT_EQ(got, *expect_a);
}

// The engine builds the compositor on one thread and draws on whichever job thread runs an export;
// every thread stays alive, as the job pool's do.
TEST(Compositor, DrawsOnThreadsOtherThanTheOneThatBuiltIt) {
  MIREL_REQUIRE_COMPOSITOR();
  const auto screen = test_screen(64, 36);
  const Scene scene = framed(64, 36, 0.1);
  const Backdrop back = solid({0.2F, 0.3F, 0.4F, 1});
  const auto expected = compositor->render_frame({screen.bgra, 64, 36}, {64, 36}, scene, back, nullptr);
  ASSERT_TRUE(expected) << expected.error();

  std::promise<void> finished;
  std::shared_future<void> done = finished.get_future().share();
  const auto alive_after = [done](auto work) {
    std::promise<void> worked;
    auto ran = worked.get_future();
    std::thread([&worked, done, work] {
      work();
      worked.set_value();
      done.wait();
    }).detach();
    ran.wait();
  };
  std::unique_ptr<Compositor> own;
  alive_after([&] {
    auto created = Compositor::create();
    if (created) own = std::move(*created);
  });
  ASSERT_TRUE(own);
  for (int job = 0; job < 3; ++job) {
    mirel_platform::Result<std::vector<uint8_t>> drawn;
    alive_after([&] {
      if (job == 1) own->set_backdrop_image(nullptr);
      drawn = own->render_frame({screen.bgra, 64, 36}, {64, 36}, scene, back, nullptr);
    });
    ASSERT_TRUE(drawn) << "job " << job << ": " << drawn.error();
    EXPECT_EQ(*drawn, *expected) << "job " << job;
  }
  alive_after([&] { own.reset(); });
  finished.set_value();
}

TEST(Compositor, CachesAreKeptForSteadySizesAndRebuiltOnChange) {
  MIREL_REQUIRE_COMPOSITOR();
  auto screen = test_screen(64, 36);
  const Backdrop b = solid({0, 0, 0, 1});
  const Scene scene = framed(64, 36);
  Scene shapes = scene;
  shapes.shapes.push_back({{1, 0, 0, 1}, {5, 5, 20, 10}, 2, true, false});
  shapes.key_labels.push_back({"Ctrl", "", {10, 10}, 8, {1, 1, 1, 1}, false, false});
  ASSERT_TRUE(compositor->render_frame({screen.bgra, 64, 36}, {64, 36}, shapes, b, nullptr));
  const auto first = compositor->counters();
  ASSERT_TRUE(compositor->render_frame({screen.bgra, 64, 36}, {64, 36}, shapes, b, nullptr));
  ASSERT_TRUE(compositor->render_frame({screen.bgra, 64, 36}, {64, 36}, scene, b, nullptr));
  auto now = compositor->counters();
  EXPECT_EQ(now.composite_sets, first.composite_sets);
  EXPECT_EQ(now.composite_bind_groups, first.composite_bind_groups);
  EXPECT_EQ(now.vertex_buffers, first.vertex_buffers);

  ASSERT_TRUE(compositor->render_frame({screen.bgra, 64, 36}, {64, 38}, scene, b, nullptr));
  now = compositor->counters();
  EXPECT_EQ(now.composite_sets, first.composite_sets + 1);

  const uint64_t generation = compositor->backdrop_generation();
  compositor->set_backdrop_image(nullptr);
  BackdropPicture too_wide{screen.bgra, 9000, 100};
  compositor->set_backdrop_image(&too_wide);
  EXPECT_EQ(compositor->backdrop_generation(), generation + 2);
  const auto before = compositor->counters();
  ASSERT_TRUE(compositor->render_frame({screen.bgra, 64, 36}, {64, 38}, scene, b, nullptr));
  now = compositor->counters();
  EXPECT_EQ(now.composite_sets, before.composite_sets);
  EXPECT_EQ(now.composite_bind_groups, before.composite_bind_groups + 1);

  Scene bubble = scene;
  bubble.camera_bubble = CameraBubble{{10, 10, 20, 20}, 10, 0, false};
  CameraImage cam{std::vector<uint8_t>(8 * 8 * 4, 200), 8, 8};
  ASSERT_TRUE(compositor->render_frame({screen.bgra, 64, 36}, {64, 38}, bubble, b, &cam));
  ASSERT_TRUE(compositor->render_frame({screen.bgra, 64, 36}, {64, 38}, bubble, b, &cam));
  const uint64_t camera_sets = compositor->counters().camera_sets;
  CameraImage short_cam{std::vector<uint8_t>(10, 200), 8, 8};
  ASSERT_TRUE(compositor->render_frame({screen.bgra, 64, 36}, {64, 38}, bubble, b, &short_cam));
  EXPECT_EQ(compositor->counters().camera_sets, camera_sets);
  CameraImage other{std::vector<uint8_t>(4 * 8 * 4, 200), 4, 8};
  ASSERT_TRUE(compositor->render_frame({screen.bgra, 64, 36}, {64, 38}, bubble, b, &other));
  EXPECT_EQ(compositor->counters().camera_sets, camera_sets + 1);
}

// A playback's first moving frame finds its look's pipelines built: a fresh compositor, so that no
// other test built them first.
TEST(Compositor, MovingFramesArePreparedBeforeAPlaybackDrawsOneAndGiveWay) {
  if (shared_compositor() == nullptr) GTEST_SKIP() << "no usable GPU adapter on this machine";
  auto created = Compositor::create();
  ASSERT_TRUE(created) << created.error();
  Compositor& c = **created;
  const auto screen = test_screen(160, 90);
  Backdrop b;
  b.from = {0.1F, 0.2F, 0.3F, 1};
  b.to = {0.3F, 0.1F, 0.2F, 1};
  Scene still = framed(160, 90, 0.1, 0.05);
  still.shadow_on = true;
  still.src_min = {0.2, 0.2};
  still.src_size = {0.6, 0.6};
  const auto draw = [&](const Scene& scene) {
    return c.render_frame({screen.bgra, 160, 90}, {160, 90}, scene, b, nullptr);
  };
  const auto first = draw(still);
  ASSERT_TRUE(first) << first.error();
  EXPECT_FALSE(c.moving_frames_ready({{}, 160, 90}, {160, 90}, still, b));

  // Giving way after the first of them (a frame that is looked at waits): the pan alone.
  int asked = 0;
  auto prepared =
      c.prepare_moving_frames({screen.bgra, 160, 90}, {160, 90}, still, b, nullptr, [&] { return asked++ > 0; });
  ASSERT_TRUE(prepared) << prepared.error();
  EXPECT_EQ(*prepared, 1u) << "the pan, then it gave way";
  EXPECT_FALSE(c.moving_frames_ready({{}, 160, 90}, {160, 90}, still, b));

  prepared = c.prepare_moving_frames({screen.bgra, 160, 90}, {160, 90}, still, b, nullptr);
  ASSERT_TRUE(prepared) << prepared.error();
  EXPECT_EQ(*prepared, 1u) << "the zoom left over";
  EXPECT_TRUE(c.moving_frames_ready({{}, 160, 90}, {160, 90}, still, b));
  const uint64_t built = c.counters().pipelines;

  // A pan, a zoom with the smear pass and one too small for it: nothing more is built.
  Scene pan = still, wide_zoom = still, small_zoom = still;
  for (Scene* s : {&pan, &wide_zoom, &small_zoom}) s->motion_blur = true;
  pan.prev_src_min = {0.15, 0.2};
  pan.prev_src_size = still.src_size;
  wide_zoom.prev_src_min = {0.1, 0.1};
  wide_zoom.prev_src_size = {0.8, 0.8};
  small_zoom.prev_src_min = still.src_min;
  small_zoom.prev_src_size = {0.6 + 1.0 / 160, 0.6 + 1.0 / 90};
  for (const Scene* s : {&pan, &wide_zoom, &small_zoom}) ASSERT_TRUE(draw(*s));
  EXPECT_EQ(c.counters().pipelines, built);
  prepared = c.prepare_moving_frames({screen.bgra, 160, 90}, {160, 90}, still, b, nullptr);
  ASSERT_TRUE(prepared) << prepared.error();
  EXPECT_EQ(*prepared, 0u);

  // The frames nobody read leave the still frame as it was drawn first.
  const auto again = draw(still);
  ASSERT_TRUE(again) << again.error();
  EXPECT_TRUE(*again == *first);
}

struct GoldenCase {
  const char* name;
  uint32_t width;
  uint32_t height;
  Scene scene;
  Backdrop backdrop;
  bool picture = false;
  bool camera = false;
};

std::vector<GoldenCase> golden_cases() {
  std::vector<GoldenCase> cases;
  Backdrop gradient;
  gradient.from = {0.15F, 0.25F, 0.6F, 1};
  gradient.to = {0.9F, 0.4F, 0.5F, 1};
  gradient.direction = {0.7071F, 0.7071F};

  {
    GoldenCase c{"framed-shadow", 320, 180, framed(320, 180, 0.08, 0.04), gradient};
    c.scene.shadow_on = true;
    c.scene.shadow_offset = {0, 6};
    c.scene.shadow_blur = 18;
    c.scene.shadow_strength = 0.8F;
    c.scene.shadow_color = {0, 0, 0, 1};
    cases.push_back(c);
  }
  {
    // Zoomed 2x on the centre, moving right, with motion blur.
    GoldenCase c{"zoom-motion-blur", 320, 180, framed(320, 180, 0.05, 0.03), solid({0.1F, 0.1F, 0.12F, 1})};
    c.scene.src_min = {0.3, 0.25};
    c.scene.src_size = {0.5, 0.5};
    c.scene.motion_blur = true;
    c.scene.prev_src_min = {0.22, 0.25};
    c.scene.prev_src_size = {0.5, 0.5};
    cases.push_back(c);
  }
  {
    GoldenCase c{"masks-spotlight", 320, 180, framed(320, 180), solid({0, 0, 0, 1})};
    for (int i = 0; i < 9; ++i) c.scene.masks.push_back({{8.0 + 34 * i, 20, 30, 40}, uint8_t(i % 2 ? 2 : 1)});
    c.scene.masks.push_back({{40, 110, 120, 50}, 2});
    c.scene.spotlight_on = true;
    c.scene.spotlight_center = {230, 120};
    c.scene.spotlight_radius = 60;
    c.scene.spotlight_dim = 0.72F;
    cases.push_back(c);
  }
  {
    // Masks over a zoomed, motion-blurred frame on a blurred copy of the recording, one of them
    // across the frame's rounded edge and two overlapping.
    GoldenCase c{"masks-motion-blur", 320, 180, framed(320, 180, 0.06, 0.05), {}};
    c.scene.src_min = {0.2, 0.2};
    c.scene.src_size = {0.6, 0.6};
    c.scene.motion_blur = true;
    c.scene.prev_src_min = {0.16, 0.2};
    c.scene.prev_src_size = {0.6, 0.6};
    c.scene.masks = {{{4, 4, 60, 50}, 2}, {{120, 60, 70, 60}, 2}, {{160, 90, 60, 50}, 1}, {{250, 120, 50, 40}, 2}};
    c.scene.spotlight_on = true;
    c.scene.spotlight_center = {150, 90};
    c.scene.spotlight_radius = 70;
    c.scene.spotlight_dim = 0.6F;
    c.backdrop.blur = true;
    c.backdrop.blur_radius = 0.02F;
    cases.push_back(c);
  }
  {
    GoldenCase c{"overlays", 320, 180, framed(320, 180, 0.05, 0.02), gradient};
    c.scene.shapes.push_back({{1, 0.8F, 0, 1}, {30, 30, 90, 50}, 3, false, false});
    c.scene.shapes.push_back({{0, 0, 0, 1}, {200, 20, 60, 20}, 0, true, false});
    c.scene.shapes.push_back({{0.2F, 1, 0.4F, 0.6F}, {150, 100, 70, 40}, 0, true, true});
    c.scene.click_rings.push_back({{1, 1, 1, 0.6F}, {250, 110, 30, 30}, 2, false, true});
    c.scene.strokes.push_back({{{40, 150}, {70, 120}, {100, 160}, {130, 125}}, 5, {1, 0.2F, 0.2F, 1}});
    c.scene.arrows.push_back({{1, 1, 0, 1}, {180, 160}, {280, 60}, 4, false, true});
    c.scene.cursor_visible = true;
    c.scene.cursor_pos = {265, 125};
    c.scene.cursor_height = 28;
    c.scene.cursor_opacity = 1;
    cases.push_back(c);
  }
  {
    GoldenCase c{"camera-bubble", 320, 180, framed(320, 180, 0.05, 0.03), gradient};
    c.scene.camera_bubble = CameraBubble{{220, 90, 80, 80}, 40, 0, true};
    c.camera = true;
    cases.push_back(c);
  }
  {
    // A portrait canvas over a blurred copy of the recording.
    GoldenCase c{"blurred-backdrop-portrait", 180, 320, framed(180, 320, 0.06, 0.05), {}};
    c.scene.dst_min = {10, 110};
    c.scene.dst_size = {160, 90};
    c.backdrop.blur = true;
    c.backdrop.blur_radius = 0.02F;
    cases.push_back(c);
  }
  {
    GoldenCase c{"text-keys-caption", 320, 180, framed(320, 180, 0.04, 0.03), gradient};
    c.scene.texts.push_back({"Release notes", "", {20, 16}, 20, {1, 1, 1, 1}, true, false});
    c.scene.texts.push_back({"faded italic\nsecond line", "", {20, 44}, 12, {1, 1, 0.6F, 0.5F}, false, true});
    c.scene.key_badges.push_back({{0.04F, 0.04F, 0.05F, 0.82F}, {230, 20, 70, 24}, 0, true, false});
    c.scene.key_labels.push_back({"Ctrl+S", "", {240, 24}, 12, {1, 1, 1, 1}, true, false});
    c.scene.caption = SceneCaption{
        "Captions wrap inside the frame and stay centred", std::string("translated line"), 160, 165, 14, 240, false};
    cases.push_back(c);
  }
  {
    GoldenCase c{"display-faces", 320, 180, framed(320, 180, 0.04, 0.03), solid({0.12F, 0.12F, 0.16F, 1})};
    const char* families[] = {"Anton", "Bebas Neue", "Poppins", "Permanent Marker", "Shrikhand"};
    for (int i = 0; i < 5; ++i)
      c.scene.texts.push_back({families[i], families[i], {16, 10.0 + 32 * i}, 24, {1, 1, 1, 1}, false, false});
    cases.push_back(c);
  }
  {
    GoldenCase c{"picture-backdrop", 320, 180, framed(320, 180, 0.15, 0.05), {}};
    c.backdrop.picture = true;
    c.picture = true;
    cases.push_back(c);
  }
  return cases;
}

TEST(Compositor, ReferenceScenesMatchTheirGoldens) {
  MIREL_REQUIRE_COMPOSITOR();
  auto screen = test_screen(320, 180);
  // The camera picture: a warm ramp with a dark bar on its left edge, so a mirror shows.
  CameraImage camera{std::vector<uint8_t>(160 * 120 * 4), 160, 120};
  for (uint32_t y = 0; y < 120; ++y)
    for (uint32_t x = 0; x < 160; ++x) {
      uint8_t* p = &camera.pixels[(y * 160 + x) * 4];
      const bool bar = x < 50;
      p[0] = bar ? 40 : 60;
      p[1] = bar ? 40 : static_cast<uint8_t>(100 + y);
      p[2] = bar ? 40 : 230;
      p[3] = 255;
    }
  // The backdrop picture: diagonal stripes in a 4:3 frame.
  Picture stripes{std::vector<uint8_t>(200 * 150 * 4), 200, 150};
  for (uint32_t y = 0; y < 150; ++y)
    for (uint32_t x = 0; x < 200; ++x) {
      uint8_t* p = &stripes.bgra[(y * 200 + x) * 4];
      const bool on = ((x + y) / 15) % 2 == 0;
      p[0] = on ? 200 : 90;
      p[1] = on ? 160 : 60;
      p[2] = on ? 60 : 40;
      p[3] = 255;
    }
  for (const auto& c : golden_cases()) {
    BackdropPicture picture{stripes.bgra, stripes.width, stripes.height};
    compositor->set_backdrop_image(c.picture ? &picture : nullptr);
    auto out = compositor->render_frame({screen.bgra, screen.width, screen.height}, {c.width, c.height}, c.scene,
                                        c.backdrop, c.camera ? &camera : nullptr);
    ASSERT_TRUE(out) << c.name << ": " << out.error();
    expect_golden(c.name, *out, c.width, c.height);
  }
}

TEST(Damage, ChangedRowsAndJoinedRects) {
  // A width that is no whole number of compared chunks, changes in the first and the last pixel.
  std::vector<uint8_t> before(37 * 40 * 4, 0);
  std::vector<uint8_t> after = before;
  after[0] = 1;
  after.back() = 1;
  const auto rects = changed_source_rects(before, after, 37, 40);
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects[0], (PixelRect{0, 0, 16, 1}));
  EXPECT_EQ(rects[1], (PixelRect{32, 39, 37, 40}));
  EXPECT_TRUE(changed_source_rects(before, before, 37, 40).empty());

  EXPECT_EQ(merge_rects(rects, 37, 40, 4).size(), 2u);
  EXPECT_EQ(merge_rects(rects, 37, 40, 1), (std::vector<PixelRect>{{0, 0, 37, 40}}));
  // Clipped to the output, empty ones dropped, near ones joined.
  EXPECT_EQ(merge_rects({{-5, -5, 3, 3}, {50, 0, 60, 10}, {5, 0, 8, 2}}, 37, 40, 4),
            (std::vector<PixelRect>{{0, 0, 8, 3}}));
}

TEST(Damage, SubtractedRectsLeaveWhatTheHolesDoNotCover) {
  struct Case {
    const char* name;
    std::vector<PixelRect> holes;
    size_t most;
    std::vector<PixelRect> left;
  };
  const PixelRect r{0, 0, 10, 10};
  const std::vector<Case> cases = {
      {"no holes", {}, 4, {r}},
      {"a hole in the middle", {{3, 4, 6, 7}}, 4, {{0, 0, 10, 4}, {0, 7, 10, 10}, {0, 4, 3, 7}, {6, 4, 10, 7}}},
      {"a hole past an edge", {{5, -3, 20, 10}}, 4, {{0, 0, 5, 10}}},
      {"a hole over all", {{-1, -1, 11, 11}}, 4, {}},
      {"a hole elsewhere and an empty one", {{20, 20, 30, 30}, {5, 5, 5, 9}}, 4, {r}},
      {"two holes, the second past the most", {{0, 0, 10, 2}, {4, 4, 5, 5}}, 3, {{0, 2, 10, 10}}},
  };
  for (const auto& c : cases) EXPECT_EQ(subtract_rects(r, c.holes, c.most), c.left) << c.name;
}

// A frame whose composite values equal the last one's is drawn again only where its screen or its
// overlays changed; every frame must still equal the same frame drawn whole.
TEST(Compositor, FramesDrawnInPartsEqualWholeFrames) {
  MIREL_REQUIRE_COMPOSITOR();
  Backdrop see_through;
  see_through.from = {0.15F, 0.25F, 0.6F, 0.5F};
  see_through.to = {0.9F, 0.4F, 0.5F, 1};
  see_through.direction = {0.7071F, 0.7071F};
  Scene scene = framed(320, 180, 0.08, 0.04);
  scene.shadow_on = true;
  scene.shadow_offset = {0, 6};
  scene.shadow_blur = 18;
  scene.shadow_strength = 0.8F;
  scene.shadow_color = {0, 0, 0, 1};
  scene.shapes.push_back({{1, 0.8F, 0, 0.7F}, {30, 30, 90, 50}, 3, false, false});
  scene.texts.push_back({"Release notes", "", {20, 16}, 20, {1, 1, 1, 1}, true, false});
  scene.cursor_visible = true;
  scene.cursor_pos = {200, 100};
  scene.cursor_height = 28;
  scene.cursor_opacity = 1;
  Picture screen = test_screen(320, 180);
  const auto paint = [&](uint32_t x0, uint32_t y0, uint32_t w, uint32_t h, uint8_t value) {
    for (uint32_t y = y0; y < y0 + h; ++y)
      for (uint32_t x = x0; x < x0 + w; ++x) std::memset(&screen.bgra[(y * 320 + x) * 4], value, 3);
  };
  CameraImage camera{std::vector<uint8_t>(16 * 16 * 4, 180), 16, 16};

  struct Step {
    const char* what;
    std::function<void()> change;
    bool in_parts;
  };
  const Step steps[] = {
      {"first frame", [] {}, false},
      {"typed text", [&] { paint(100, 60, 12, 9, 10); }, true},
      {"pointer moved",
       [&] {
         scene.cursor_pos = {140, 60};
       },
       true},
      {"overlay text and shape",
       [&] {
         scene.texts[0].text = "Release";
         scene.shapes.clear();
       },
       true},
      {"nothing", [] {}, true},
      {"edge texels",
       [&] {
         paint(150, 0, 20, 1, 250);
         paint(0, 100, 1, 20, 5);
       },
       true},
      {"zoomed",
       [&] {
         scene.src_min = {0.25, 0.2};
         scene.src_size = {0.6, 0.6};
       },
       false},
      {"typed while zoomed", [&] { paint(160, 90, 7, 9, 240); }, true},
      {"camera",
       [&] {
         scene.camera_bubble = CameraBubble{{220, 90, 60, 60}, 30, 0, false};
       },
       false},
      {"camera gone", [&] { scene.camera_bubble.reset(); }, false},
  };
  for (const Step& step : steps) {
    step.change();
    const CameraImage* cam = scene.camera_bubble ? &camera : nullptr;
    const uint64_t partial_before = compositor->counters().partial_frames;
    auto drawn = compositor->render_frame({screen.bgra, 320, 180}, {320, 180}, scene, see_through, cam);
    ASSERT_TRUE(drawn) << step.what;
    EXPECT_EQ(compositor->counters().partial_frames, partial_before + (step.in_parts ? 1 : 0)) << step.what;
    // Another size makes the compositor start afresh, so the next frame is drawn whole.
    ASSERT_TRUE(compositor->render_frame({screen.bgra, 320, 180}, {32, 18}, scene, see_through, cam));
    auto whole = compositor->render_frame({screen.bgra, 320, 180}, {320, 180}, scene, see_through, cam);
    ASSERT_TRUE(whole) << step.what;
    size_t off = 0;
    for (size_t i = 0; i < whole->size(); ++i) off += (*drawn)[i] != (*whole)[i] ? 1 : 0;
    EXPECT_EQ(off, 0u) << step.what;
    // Back to the sequence: the frame drawn whole is the last one again.
  }
}

// A screen sent ahead of its frame (a playback's next picture) is not sent again by the frame of its
// serial, and that frame, drawn in parts over the frame before, equals the same frame drawn whole.
TEST(Compositor, AScreenSentAheadIsDrawnAsIfSentWithItsFrame) {
  MIREL_REQUIRE_COMPOSITOR();
  const Backdrop back = solid({0.2F, 0.3F, 0.4F, 1});
  const Scene scene = framed(320, 180, 0.08, 0.04);
  const Picture first = test_screen(320, 180);
  Picture next = first;
  for (uint32_t y = 40; y < 60; ++y) std::memset(&next.bgra[(y * 320 + 100) * 4], 250, 30 * 4);
  const auto draw = [&](const Picture& screen, uint64_t serial) -> std::vector<uint8_t> {
    auto ticket = compositor->submit_frame({screen.bgra, 320, 180}, {320, 180}, scene, back, nullptr, serial);
    EXPECT_TRUE(ticket) << ticket.error();
    std::vector<uint8_t> out(320 * 180 * 4);
    if (ticket) EXPECT_TRUE(compositor->collect_frame(*ticket, out));
    return out;
  };
  draw(first, 1);
  ASSERT_TRUE(compositor->send_source_ahead({next.bgra, 320, 180}, {320, 180}, 2));
  const CompositorCounters before = compositor->counters();
  const std::vector<uint8_t> ahead = draw(next, 2);
  EXPECT_EQ(compositor->counters().source_sends, before.source_sends) << "the screen was sent again";
  EXPECT_EQ(compositor->counters().partial_frames, before.partial_frames + 1);
  // Another size makes the compositor start afresh: the frame drawn whole from the same screen.
  ASSERT_TRUE(compositor->render_frame({next.bgra, 320, 180}, {32, 18}, scene, back, nullptr));
  EXPECT_EQ(ahead, draw(next, 0));
  // Sent ahead for other sizes than the last frame's, or with no serial: nothing is sent.
  const uint64_t sends = compositor->counters().source_sends;
  ASSERT_TRUE(compositor->send_source_ahead({first.bgra, 320, 180}, {64, 36}, 3));
  ASSERT_TRUE(compositor->send_source_ahead({first.bgra, 320, 180}, {320, 180}, 0));
  EXPECT_EQ(compositor->counters().source_sends, sends);
  EXPECT_FALSE(compositor->send_source_ahead({std::span(first.bgra).first(16), 320, 180}, {320, 180}, 4));
}

TEST(Compositor, BadSizesAreClearErrors) {
  MIREL_REQUIRE_COMPOSITOR();
  std::vector<uint8_t> small(16);
  const Backdrop b = solid({0, 0, 0, 1});
  struct Case {
    uint32_t sw, sh, w, h;
    const char* error;
  };
  const Case cases[] = {
      {9000, 10, 64, 64, "source size 9000x10 is outside 1..8192 per side"},
      {2, 2, 0, 64, "output size 0x64 is outside 1..8192 per side"},
      {2, 2, 64, 8200, "output size 64x8200 is outside 1..8192 per side"},
      {4, 4, 64, 64, "source frame has 16 bytes, 4x4 needs 64"},
  };
  for (const auto& c : cases) {
    auto out = compositor->render_frame({small, c.sw, c.sh}, {c.w, c.h}, framed(64, 64), b, nullptr);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error(), c.error);
  }
}

}  // namespace
}  // namespace mirel_render
