#include "tarno_lib/export/stills.h"

#include <gtest/gtest.h>
#include <mirel_testing/support.h>

#include <array>
#include <cstdio>

#include "mirel_preview/preview_frame.h"
#include "png_url.h"
#include "tarno_lib/export/engine_exports.h"
#include "test_take.h"

namespace tarno_lib::exports {
namespace {

using mirel_testing::TempDir;
using tarno_lib::testing::decode_png_url;
using tarno_lib::testing::pixel;
using tarno_lib::testing::StoredFrame;

// Stored frames of a 10 s take, one every 0.25 s, whose red tells its time; alpha as captured (0).
struct Stills : ::testing::Test {
  TempDir dir;
  tarno_lib::testing::TestHost host;

  void take(uint32_t width, uint32_t height) {
    std::vector<StoredFrame> frames;
    for (int i = 0; i < 40; ++i) {
      frames.push_back({i * 0.25, [i](std::vector<uint8_t>& px, uint32_t, uint32_t) {
                          for (size_t p = 0; p < px.size(); p += 4) {
                            px[p] = 10, px[p + 1] = 20, px[p + 2] = static_cast<uint8_t>(i * 5), px[p + 3] = 0;
                          }
                        }});
    }
    host.frames = tarno_lib::testing::make_store(dir / "take", width, height, host.start_tick, frames);
    ASSERT_TRUE(host.frames);
    host.project = tarno_lib::testing::plain_project(width, height, 10);
    host.project.trim = mirel_project::Trim{4, 6};  // thumbnails ignore it
  }
};

TEST_F(Stills, ThumbnailsSampleTheSourceEvenlyAsCapturedAndOpaque) {
  take(64, 36);
  auto four = thumbnails(host, 4, 32);
  ASSERT_TRUE(four) << four.error();
  ASSERT_EQ(four->size(), 4u);
  // 1.25, 3.75, 6.25, 8.75 s: stored frames 5, 15, 25, 35.
  const int expected[] = {5, 15, 25, 35};
  for (size_t i = 0; i < 4; ++i) {
    const auto frame = decode_png_url((*four)[i]);
    EXPECT_EQ((std::pair{frame.width, frame.height}), (std::pair{32u, 18u}));
    EXPECT_EQ(pixel(frame, 3, 3), (std::array<uint8_t, 4>{uint8_t(expected[i] * 5), 20, 10, 255})) << i;
  }
  auto one = thumbnails(host, 0, 32);
  ASSERT_EQ(one->size(), 1u);
  EXPECT_EQ(pixel(decode_png_url(one->front()), 0, 0)[0], 20 * 5);  // 5 s
  EXPECT_EQ(thumbnails(host, 500, 16)->size(), 120u);
}

TEST_F(Stills, ThumbnailWidthsAreClamped) {
  take(640, 360);
  EXPECT_EQ(decode_png_url(thumbnails(host, 1, 8)->front()).width, 16u);
  EXPECT_EQ(decode_png_url(thumbnails(host, 1, 4000)->front()).width, 480u);
  take(400, 226);
  EXPECT_EQ(decode_png_url(thumbnails(host, 1, 480)->front()).width, 400u);
}

TEST_F(Stills, ThumbnailsNeedStoredFrames) {
  host.open = false;
  EXPECT_EQ(thumbnails(host, 4, 160).error(), "#no-recording");
  host.open = true;
  host.frames = tarno_lib::testing::make_store(dir / "empty", 64, 36, host.start_tick, {});
  host.project = tarno_lib::testing::plain_project(64, 36, 10);
  EXPECT_EQ(thumbnails(host, 4, 160).error(), "#no-recording");
}

TEST_F(Stills, FramePngDrawsTheAnnotationsSeekFramesLeaveOut) {
  TARNO_REQUIRE_COMPOSITOR();
  take(64, 36);
  mirel_project::ArrowAnnotation arrow;
  arrow.from = {0.1, 0.5};
  arrow.to = {0.9, 0.5};
  arrow.color = {1, 1, 1, 1};
  arrow.thickness = 0.08F;
  arrow.range = {0, 10};
  host.project.arrows.push_back(arrow);
  auto png = render_frame_png(host, 5.0);
  ASSERT_TRUE(png) << png.error();
  std::FILE* stream = fmemopen(png->data(), png->size(), "rb");
  auto still = mirel_encode::decode_png_stream(stream, {});
  std::fclose(stream);
  ASSERT_TRUE(still);
  EXPECT_EQ((std::pair{still->width, still->height}), (std::pair{64u, 36u}));
  auto context = prepare_render(host, 0, CheckOrder::CompositorFirst, CancelTest::None);
  auto seek = render_at_take_time(*context, 5.0, SceneLists::WithoutAnnotations);
  auto full = render_at_take_time(*context, 5.0, SceneLists::All);
  EXPECT_EQ(still->pixels, full->pixels);
  EXPECT_NE(still->pixels, seek->pixels);
  EXPECT_EQ(pixel(*still, 32, 18)[1], 255);  // the white arrow across the middle

  host.gpu = nullptr;
  EXPECT_EQ(render_frame_png(host, 1).error(), "#gpu-unavailable");
}

// Left half red, right half green (BGRA).
void halves(std::vector<uint8_t>& px, uint32_t width, uint32_t height) {
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* p = &px[(size_t(y) * width + x) * 4];
      const bool left = x < width / 2;
      p[0] = 0, p[1] = left ? 0 : 255, p[2] = left ? 255 : 0, p[3] = 255;
    }
}

TEST_F(Stills, WholeSourceSeekFrameLeavesOutCropFrameAndAspectAndChangesNothing) {
  TARNO_REQUIRE_COMPOSITOR();
  host.frames = tarno_lib::testing::make_store(dir / "halves", 64, 36, host.start_tick, {{0, halves}});
  ASSERT_TRUE(host.frames);
  host.project = tarno_lib::testing::plain_project(64, 36, 1);
  host.project.crop = mirel_project::CropRect{0.5, 0, 0.5, 1};
  host.project.aspect = mirel_project::Aspect::Square;
  host.project.frame.padding = 0.1;
  host.project.frame.corner_radius = 0.05;
  const mirel_project::Project before = host.project;

  const auto seek_at = [&](SeekView view) {
    std::vector<uint8_t> message;
    auto drawn = seek_frame(host, 0.0, {view}, nullptr, [&](std::vector<uint8_t> m) { message = std::move(m); });
    EXPECT_TRUE(drawn) << drawn.error();
    return message;
  };
  const auto whole_message = seek_at(SeekView::WholeSource);
  const auto whole = mirel_preview::read_preview_frame(whole_message);
  ASSERT_TRUE(whole);
  EXPECT_EQ((std::pair{whole->width, whole->height}), (std::pair{64u, 36u}));
  const auto at = [&](const mirel_preview::PreviewFrameView& f, uint32_t x, uint32_t y) {
    const uint8_t* p = &f.pixels[(size_t(y) * f.width + x) * 4];
    return std::array<uint8_t, 3>{p[0], p[1], p[2]};
  };
  EXPECT_EQ(at(*whole, 0, 0), (std::array<uint8_t, 3>{255, 0, 0}));  // the corner, unrounded and unpadded
  EXPECT_EQ(at(*whole, 63, 35), (std::array<uint8_t, 3>{0, 255, 0}));

  const auto composed_message = seek_at(SeekView::Composed);
  const auto composed = mirel_preview::read_preview_frame(composed_message);
  ASSERT_TRUE(composed);
  EXPECT_EQ((std::pair{composed->width, composed->height}), (std::pair{36u, 36u}));
  EXPECT_EQ(at(*composed, 18, 18), (std::array<uint8_t, 3>{0, 255, 0}));  // only the cropped green half
  EXPECT_EQ(host.project, before);
}

// A store recorded without entries for still slots: a picture at 0 s and the next at 1 s. Every
// renderer shows a picture from its own time until the next, never before: 0.9 s, nearer to the
// second, shows the first.
TEST_F(Stills, EveryRendererShowsAStoredPictureFromItsOwnTimeOn) {
  TARNO_REQUIRE_COMPOSITOR();
  const auto red = [](uint8_t value) {
    return [value](std::vector<uint8_t>& px, uint32_t, uint32_t) {
      for (size_t p = 0; p < px.size(); p += 4) px[p] = 0, px[p + 1] = 0, px[p + 2] = value, px[p + 3] = 255;
    };
  };
  host.frames = tarno_lib::testing::make_store(dir / "sparse", 64, 36, host.start_tick, {{0, red(40)}, {1, red(200)}});
  ASSERT_TRUE(host.frames);
  for (const auto& [t, shown] : {std::pair{0.9, 40}, std::pair{1.0, 200}}) {
    SCOPED_TRACE(t);
    // A take of twice the time, so that its one thumbnail is taken at the time.
    host.project = tarno_lib::testing::plain_project(64, 36, 2 * t);
    auto png = render_frame_png(host, t);
    ASSERT_TRUE(png) << png.error();
    std::FILE* stream = fmemopen(png->data(), png->size(), "rb");
    auto still = mirel_encode::decode_png_stream(stream, {});
    std::fclose(stream);
    ASSERT_TRUE(still);
    EXPECT_EQ(pixel(*still, 32, 18)[0], shown);

    std::vector<uint8_t> message;
    ASSERT_TRUE(seek_frame(host, t, {SeekView::Composed, std::nullopt}, nullptr,
                           [&](std::vector<uint8_t> m) { message = std::move(m); }));
    const auto seek = mirel_preview::read_preview_frame(message);
    ASSERT_TRUE(seek);
    EXPECT_EQ(seek->pixels[(size_t(18) * seek->width + 32) * 4], shown);

    auto thumbnail = thumbnails(host, 1, 32);
    ASSERT_TRUE(thumbnail) << thumbnail.error();
    EXPECT_EQ(pixel(decode_png_url(thumbnail->front()), 3, 3)[0], shown);
  }
}

TEST(SeekSize, FitsTheStageKeepingTheShape) {
  const struct {
    ComposedSize composed;
    std::optional<ComposedSize> stage;
    ComposedSize drawn;
  } cases[] = {
      {{1920, 1080}, ComposedSize{1131, 636}, {1131, 636}},    // the editor's stage on a 1080p screen
      {{1920, 1080}, ComposedSize{1131, 900}, {1131, 636}},    // a taller box: the width decides
      {{1080, 1920}, ComposedSize{1131, 636}, {358, 636}},     // a vertical take: the height decides
      {{1920, 1080}, ComposedSize{2560, 1440}, {1920, 1080}},  // never larger than composed
      {{1920, 1080}, std::nullopt, {1920, 1080}},
      {{1920, 1080}, ComposedSize{0, 636}, {1920, 1080}},
      {{1920, 1080}, ComposedSize{1, 1}, {1, 1}},
  };
  for (const auto& c : cases) {
    const ComposedSize got = seek_size(c.composed, c.stage);
    EXPECT_EQ((std::pair{got.width, got.height}), (std::pair{c.drawn.width, c.drawn.height}))
        << c.composed.width << "x" << c.composed.height;
  }
}

TEST_F(Stills, SeekFrameDrawnToTheStageNamesTheComposedSize) {
  TARNO_REQUIRE_COMPOSITOR();
  host.frames = tarno_lib::testing::make_store(dir / "halves", 64, 36, host.start_tick, {{0, halves}});
  ASSERT_TRUE(host.frames);
  host.project = tarno_lib::testing::plain_project(64, 36, 1);
  const auto seek_at = [&](std::optional<ComposedSize> stage) {
    std::vector<uint8_t> message;
    auto drawn = seek_frame(host, 0.0, {SeekView::Composed, stage}, nullptr,
                            [&](std::vector<uint8_t> m) { message = std::move(m); });
    EXPECT_TRUE(drawn) << drawn.error();
    return message;
  };

  const auto small = seek_at(ComposedSize{32, 20});
  const auto view = mirel_preview::read_preview_frame(small);
  ASSERT_TRUE(view);
  EXPECT_EQ((std::array{view->width, view->height, view->bytes_per_row}), (std::array{32u, 18u, 128u}));
  EXPECT_EQ(view->composed, 64u << 16 | 36u);
  EXPECT_EQ(view->pixels[(9 * 32 + 4) * 4], 255);       // red on the left
  EXPECT_EQ(view->pixels[(9 * 32 + 28) * 4 + 1], 255);  // green on the right

  EXPECT_EQ(mirel_preview::read_preview_frame(seek_at(ComposedSize{200, 200}))->composed, 0u);

  // A pixelating mask keeps the composed size: its cells are output pixels.
  mirel_project::HighlightBox mask;
  mask.shape = mirel_project::HighlightShape::Mask;
  mask.mask_style = mirel_project::MaskStyle::Pixelate;
  mask.rect = {0.1, 0.1, 0.3, 0.3};
  mask.range = {0, 1, 0, 0};
  host.project.highlights.push_back(mask);
  const auto masked = mirel_preview::read_preview_frame(seek_at(ComposedSize{32, 18}));
  EXPECT_EQ((std::array{masked->width, masked->height, masked->composed}), (std::array{64u, 36u, 0u}));
}

// A grab that answers what the test gives it, and records how it was asked.
struct FakeCapture {
  std::vector<mirel_capture::CapturedFrame> frames;
  std::string failure = "channel is empty and sending half is closed";
  std::optional<bool> cursor;

  GrabFrame starter() {
    return [this](const mirel_capture::CaptureTarget&, bool c,
                  int64_t) -> mirel_platform::Result<mirel_capture::CapturedFrame> {
      cursor = c;
      if (frames.empty()) return std::unexpected(failure);
      return frames.front();
    };
  }
};

mirel_platform::Status window_there(int64_t) { return {}; }

TEST(Screenshot, DisplayStillIsWholeOpaqueAndStopsItsCapture) {
  FakeCapture capture;
  capture.frames.push_back({{1, 2, 3, 0, 4, 5, 6, 0}, 0, 2, 1});
  auto url = screenshot(mirel_capture::PrimaryDisplay{}, capture.starter(), window_there, 1000);
  ASSERT_TRUE(url) << url.error();
  const auto frame = decode_png_url(*url);
  EXPECT_EQ(frame.pixels, (std::vector<uint8_t>{3, 2, 1, 255, 6, 5, 4, 255}));
  EXPECT_EQ(capture.cursor, true);
}

TEST(Screenshot, FailuresCarryTheirTexts) {
  FakeCapture silent;
  silent.failure = "timed out waiting on channel";
  EXPECT_EQ(screenshot(mirel_capture::NamedDisplay{"X"}, silent.starter(), window_there, 50).error(),
            "screenshot capture failed: timed out waiting on channel");
  FakeCapture ended;
  EXPECT_EQ(screenshot(mirel_capture::PrimaryDisplay{}, ended.starter(), window_there, 1000).error(),
            "screenshot capture failed: channel is empty and sending half is closed");
  FakeCapture unused;
  auto gone = [](int64_t) -> mirel_platform::Status {
    return std::unexpected(std::string("BadWindow (invalid Window parameter)"));
  };
  EXPECT_EQ(screenshot(mirel_capture::WindowHandle{42}, unused.starter(), gone, 1000).error(),
            "GetClientRect failed: BadWindow (invalid Window parameter)");
  EXPECT_EQ(unused.cursor, std::nullopt) << "no capture for a window that is gone";
  // A window is captured without the pointer.
  FakeCapture window;
  window.frames.push_back({{1, 2, 3, 4}, 0, 1, 1});
  ASSERT_TRUE(screenshot(mirel_capture::WindowHandle{42}, window.starter(), window_there, 1000));
  EXPECT_EQ(window.cursor, false);
}

}  // namespace
}  // namespace tarno_lib::exports
