#include "tarno_lib/export/export_frames.h"

#include <gtest/gtest.h>
#include <mirel_testing/support.h>

#include <cmath>
#include <limits>

#include "mirel_render/compositor.h"
#include "test_take.h"

namespace tarno_lib::exports {
namespace {

using mirel_project::Aspect;
using mirel_project::Background;
using mirel_project::CropRect;
using mirel_project::Project;
using mirel_testing::TempDir;
using tarno_lib::testing::kTicksPerSecond;
using tarno_lib::testing::pixel;
using tarno_lib::testing::solid_bgra;

TEST(ComposedSize, CropAspectAndEvenSides) {
  struct Case {
    uint32_t w, h;
    std::optional<CropRect> crop;
    Aspect aspect;
    ComposedSize expected;
  };
  const CropRect half{0.1, 0.1, 0.5, 0.5};
  for (const Case& c :
       {Case{1920, 1080, half, Aspect::Original, {960, 540}}, Case{1920, 1080, half, Aspect::Square, {540, 540}},
        Case{1920, 1080, half, Aspect::Vertical, {304, 540}}, Case{1920, 1080, half, Aspect::Widescreen, {960, 540}},
        Case{1920, 1080, half, Aspect::Portrait, {404, 540}},
        Case{1920, 1080, CropRect{0, 0, 0.0004, 1}, Aspect::Original, {2, 1080}},
        Case{1921, 1081, std::nullopt, Aspect::Original, {1920, 1080}},
        Case{1, 1, std::nullopt, Aspect::Original, {2, 2}}, Case{1000, 1, std::nullopt, Aspect::Square, {2, 2}}}) {
    Project p;
    p.source.width = c.w;
    p.source.height = c.h;
    p.crop = c.crop;
    p.aspect = c.aspect;
    EXPECT_EQ(composed_size(p), c.expected) << c.w << "x" << c.h << " aspect " << static_cast<int>(c.aspect);
  }
}

TEST(KeptTimeline, MapsOutputTimesThroughTrimSpeedAndCuts) {
  Project p;
  p.source.duration = 30;
  KeptTimeline plain = kept_timeline(p);
  EXPECT_DOUBLE_EQ(plain.duration, 30);
  EXPECT_DOUBLE_EQ(source_time_at(plain, 7.25), 7.25);
  EXPECT_EQ(frame_count(plain, 30), 900u);

  p.speed_regions = {{10, 20, 2}};
  const KeptTimeline fast = kept_timeline(p);
  EXPECT_DOUBLE_EQ(fast.duration, 25);
  EXPECT_DOUBLE_EQ(source_time_at(fast, 12), 14);
  EXPECT_DOUBLE_EQ(source_time_at(fast, 16), 21);

  // Trim [4, 24] with a cut [6, 8]: the cut takes no output time and the window starts at 0.
  p.speed_regions.clear();
  p.trim = mirel_project::Trim{4, 24};
  p.cuts = {{6, 8}, {30, 40}};
  const KeptTimeline trimmed = kept_timeline(p);
  EXPECT_DOUBLE_EQ(trimmed.trim_start, 4);
  EXPECT_DOUBLE_EQ(trimmed.trimmed_duration, 20);
  ASSERT_EQ(trimmed.cuts.size(), 1u);
  EXPECT_DOUBLE_EQ(trimmed.cuts[0].start, 2);
  EXPECT_DOUBLE_EQ(trimmed.duration, 18);
  EXPECT_DOUBLE_EQ(source_time_at(trimmed, 0), 0);
  EXPECT_DOUBLE_EQ(source_time_at(trimmed, 3), 5);
  EXPECT_DOUBLE_EQ(source_time_at(trimmed, 18), 20);
  EXPECT_DOUBLE_EQ(source_time_at(trimmed, 99), 20);

  // The whole window cut: nothing to show, frame 0 would show the window's end.
  p.cuts = {{0, 50}};
  const KeptTimeline gone = kept_timeline(p);
  EXPECT_DOUBLE_EQ(gone.duration, 0);
  EXPECT_EQ(frame_count(gone, 30), 0u);
  EXPECT_DOUBLE_EQ(source_time_at(gone, 0), 20);
}

TEST(KeptTimeline, FrameCountRoundsUpAndSaturates) {
  KeptTimeline t;
  t.duration = 10.01;
  EXPECT_EQ(frame_count(t, 30), 301u);
  t.duration = 1e300;
  EXPECT_EQ(frame_count(t, 240), std::numeric_limits<uint64_t>::max());
  t.duration = std::nan("");
  EXPECT_EQ(frame_count(t, 30), 0u);
  t.duration = -1;
  EXPECT_EQ(frame_count(t, 30), 0u);
}

TEST(BackdropFor, EachBackgroundKind) {
  const auto solid = backdrop_for({Background::Solid{{0.1F, 0.2F, 0.3F, 1}}}, 1080, 1080);
  EXPECT_FLOAT_EQ(solid.from.g, 0.2F);
  EXPECT_FLOAT_EQ(solid.to.b, 0.3F);
  EXPECT_FLOAT_EQ(solid.direction[1], 1.0F);
  EXPECT_FALSE(solid.picture || solid.blur);

  const auto gradient = backdrop_for({Background::Gradient{{1, 0, 0, 1}, {0, 0, 1, 1}, 90}}, 1080, 1080);
  EXPECT_FLOAT_EQ(gradient.from.r, 1.0F);
  EXPECT_FLOAT_EQ(gradient.to.b, 1.0F);
  EXPECT_NEAR(gradient.direction[0], 0.0F, 1e-7);
  EXPECT_FLOAT_EQ(gradient.direction[1], 1.0F);

  const auto picture = backdrop_for({Background::Image{"/x.png"}}, 1080, 1080);
  EXPECT_TRUE(picture.picture);
  EXPECT_FLOAT_EQ(picture.from.r, 0.08F);
  EXPECT_FLOAT_EQ(picture.to.b, 0.09F);

  const auto blur = backdrop_for({Background::Blur{0.05}}, 540, 1080);
  EXPECT_TRUE(blur.blur);
  EXPECT_FLOAT_EQ(blur.blur_radius, static_cast<float>(27.0 / 1080));
  // The radius is at least 2 composed pixels.
  EXPECT_FLOAT_EQ(backdrop_for({Background::Blur{0.001}}, 540, 1080).blur_radius, static_cast<float>(2.0 / 1080));
}

// Stored frames at 0, 1, 2, ... s, each of its own colour, on a 64 x 36 take.
struct RenderTest : ::testing::Test {
  TempDir dir;
  tarno_lib::testing::TestHost host;

  void SetUp() override {
    TARNO_REQUIRE_COMPOSITOR();
    std::vector<tarno_lib::testing::StoredFrame> frames;
    for (int i = 0; i < 8; ++i) frames.push_back({double(i), solid_bgra(uint8_t(30 * i), 0, 0)});
    host.frames = tarno_lib::testing::make_store(dir / "take", 64, 36, host.start_tick, frames);
    ASSERT_TRUE(host.frames);
    host.project = tarno_lib::testing::plain_project(64, 36, 8);
  }

  // The red of the stored frame output frame i shows, as its stored index.
  int shown(const FrameContext& c, uint64_t i) {
    auto frame = export_frame_at(c, i);
    EXPECT_TRUE(frame) << frame.error();
    return frame ? pixel(*frame, 32, 18)[0] / 30 : -1;
  }
};

TEST_F(RenderTest, OutputFramesShowTheStoredFrameOfTheirTimeOnTheKeptTimeline) {
  host.project.trim = mirel_project::Trim{4, 8};
  auto c = prepare_render(host, 4, CheckOrder::FramesFirst, CancelTest::EveryFrame);
  ASSERT_TRUE(c) << c.error();
  EXPECT_EQ(c->size, (ComposedSize{64, 36}));
  // At 4 fps output 0 is take time 4 s. Each stored frame shows from its own time until the next, so
  // 4.75 s, nearer to the frame of 5 s, still shows the frame of 4 s; 5 s itself shows its frame.
  const std::pair<uint64_t, int> cases[] = {{0, 4}, {1, 4}, {3, 4}, {4, 5}, {7, 5}, {13, 7}, {40, 7}};
  for (auto [i, stored] : cases) EXPECT_EQ(shown(*c, i), stored) << i;
  const auto rendered = render_at_take_time(*c, -3, SceneLists::All);
  ASSERT_TRUE(rendered);
  EXPECT_EQ(pixel(*rendered, 0, 0), (std::array<uint8_t, 4>{0, 0, 0, 255}));
}

TEST_F(RenderTest, TheCancelFlagStopsTheNextFrame) {
  auto c = prepare_render(host, 30, CheckOrder::FramesFirst, CancelTest::EveryFrame);
  ASSERT_TRUE(c);
  EXPECT_TRUE(export_frame_at(*c, 7));
  host.cancel = true;
  EXPECT_EQ(export_frame_at(*c, 8).error(), kJobCancelled);
  // A render without the cancel test goes on.
  auto estimate = prepare_render(host, 30, CheckOrder::CompositorFirst, CancelTest::None);
  ASSERT_TRUE(estimate);
  EXPECT_TRUE(export_frame_at(*estimate, 8));
}

TEST_F(RenderTest, RefusalsComeInEachRenderersOrder) {
  // No compositor and no stored frame: the exports answer the frames first, seeks the compositor.
  auto empty = tarno_lib::testing::make_store(dir / "empty", 64, 36, 0, {});
  ASSERT_TRUE(empty);
  host.frames = empty;
  host.gpu = nullptr;
  EXPECT_EQ(prepare_render(host, 30, CheckOrder::FramesFirst, CancelTest::EveryFrame).error(), kNoRecording);
  EXPECT_EQ(prepare_render(host, 30, CheckOrder::CompositorFirst, CancelTest::None).error(), kGpuUnavailable);
  EXPECT_EQ(host.backdrops_applied, 0);
  // With a compositor, the empty store is found after the backdrop was set.
  host.gpu = tarno_lib::testing::shared_compositor();
  EXPECT_EQ(prepare_render(host, 30, CheckOrder::CompositorFirst, CancelTest::None).error(), kNoRecording);
  EXPECT_EQ(host.backdrops_applied, 1);
  host.open = false;
  EXPECT_EQ(prepare_render(host, 30, CheckOrder::CompositorFirst, CancelTest::None).error(), kNoRecording);
}

TEST_F(RenderTest, SeekFramesLeaveOutAnnotations) {
  mirel_project::TextAnnotation text;
  text.text = "Hi";
  text.color = {1, 1, 1, 1};
  text.range = {0, 10, 0, 0};
  host.project.texts.push_back(text);
  mirel_project::HighlightBox box;
  box.rect = {0, 0, 1, 1};
  box.filled = true;
  box.color = {0, 1, 0, 1};
  box.range = {0, 10, 0, 0};
  host.project.highlights.push_back(box);
  auto c = prepare_render(host, 30, CheckOrder::CompositorFirst, CancelTest::None);
  ASSERT_TRUE(c);
  auto full = gather_frame(*c, 2, SceneLists::All);
  auto seek = gather_frame(*c, 2, SceneLists::WithoutAnnotations);
  ASSERT_TRUE(full && seek);
  EXPECT_FALSE(full->scene.texts.empty());
  EXPECT_FALSE(full->scene.shapes.empty());
  EXPECT_TRUE(seek->scene.texts.empty() && seek->scene.shapes.empty() && seek->scene.arrows.empty() &&
              seek->scene.strokes.empty());
  // The filled green box covers the full render and is absent from the seek frame.
  EXPECT_GT(pixel(*draw_frame(*c, *full), 32, 18)[1], 200);
  EXPECT_EQ(pixel(*draw_frame(*c, *seek), 32, 18)[1], 0);
}

TEST_F(RenderTest, AnUnreadablePictureIsTriedOnceAndSolidClearsItOnce) {
  auto* gpu = tarno_lib::testing::shared_compositor();
  const uint64_t start = gpu->backdrop_generation();
  host.project.frame.background.value = Background::Image{"/nowhere/back.png"};
  ASSERT_TRUE(prepare_render(host, 30, CheckOrder::FramesFirst, CancelTest::None));
  ASSERT_TRUE(prepare_render(host, 30, CheckOrder::FramesFirst, CancelTest::None));
  EXPECT_EQ(gpu->backdrop_generation(), start + 1);
  host.project.frame.background.value = Background::Solid{{0, 0, 0, 1}};
  ASSERT_TRUE(prepare_render(host, 30, CheckOrder::FramesFirst, CancelTest::None));
  ASSERT_TRUE(prepare_render(host, 30, CheckOrder::FramesFirst, CancelTest::None));
  EXPECT_EQ(gpu->backdrop_generation(), start + 2);
}

}  // namespace
}  // namespace tarno_lib::exports
