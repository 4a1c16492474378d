#include "tarno_lib/export/gif_export.h"

#include <gtest/gtest.h>
#include <mirel_testing/log_capture.h>
#include <mirel_testing/support.h>

#include "file_size_limit.h"
#include "mirel_encode_testing/gif_reader.h"
#include "test_take.h"

namespace tarno_lib::exports {
namespace {

using mirel_encode::testing::GifFile;
using mirel_encode::testing::read_gif;
using mirel_testing::TempDir;
using tarno_lib::testing::solid_bgra;
using tarno_lib::testing::StoredFrame;

TEST(PaletteSamples, SpreadOverTheWholeExport) {
  std::vector<uint64_t> all(25);
  for (uint64_t i = 0; i < 25; ++i) all[i] = i;
  EXPECT_EQ(palette_sample_indices(25), all);
  const auto long_take = palette_sample_indices(1000);
  ASSERT_EQ(long_take.size(), 48u);
  EXPECT_EQ((std::vector<uint64_t>(long_take.begin(), long_take.begin() + 3)), (std::vector<uint64_t>{0, 21, 42}));
  EXPECT_EQ(long_take.back(), 999u);
  EXPECT_EQ(palette_sample_indices(0), std::vector<uint64_t>{0});
  EXPECT_EQ(palette_sample_indices(1), std::vector<uint64_t>{0});
}

TEST(EstimateWindows, OneInTheMiddleOrTwoApart) {
  const struct {
    uint64_t q, frames;
    std::vector<uint64_t> starts;
  } cases[] = {{0, 1, {0}},    {1, 1, {0}},       {10, 10, {0}},        {30, 12, {9}},
               {47, 12, {17}}, {48, 12, {9, 28}}, {600, 12, {120, 360}}};
  for (const auto& c : cases) {
    const EstimateWindows w = estimate_windows(c.q);
    EXPECT_EQ(w.frames, c.frames) << c.q;
    EXPECT_EQ(w.starts, c.starts) << c.q;
  }
}

TEST(ExtrapolateGifSize, MeanKeyPlusTheCostOfFurtherFrames) {
  EXPECT_EQ(extrapolate_gif_size({}, 10), 0u);
  // One frame: 1.15 x key, halves rounded away from zero (1.15 x 10 = 11.5).
  const WindowSize single[] = {{10, 10, 1}};
  EXPECT_EQ(extrapolate_gif_size(single, 1), 12u);
  // first = (1000 + 1200) / 2 = 1100; per frame = (1100 + 0) / (11 + 11) = 50 (a window smaller than
  // its key adds nothing); (1100 + 599 x 50) x 1.15.
  const WindowSize two[] = {{2100, 1000, 12}, {1100, 1200, 12}};
  EXPECT_EQ(extrapolate_gif_size(two, 600), 35708u);
}

// A GIF export of a take on the process's compositor.
struct GifExport : ::testing::Test {
  TempDir dir;
  tarno_lib::testing::TestHost host;
  std::vector<std::pair<uint32_t, uint32_t>> events;

  void SetUp() override { TARNO_REQUIRE_COMPOSITOR(); }

  // Stored frames at the given seconds, each its own colour.
  void take(uint32_t width, uint32_t height, double duration, const std::vector<double>& changes) {
    std::vector<StoredFrame> frames;
    for (size_t i = 0; i < changes.size(); ++i) {
      frames.push_back(
          {changes[i], solid_bgra(static_cast<uint8_t>(40 + 50 * i), 90, static_cast<uint8_t>(200 - 40 * i))});
    }
    host.frames = tarno_lib::testing::make_store(dir / "take", width, height, host.start_tick, frames);
    ASSERT_TRUE(host.frames);
    host.project = tarno_lib::testing::plain_project(width, height, duration);
  }

  mirel_platform::Status run(GifExportArgs args, std::function<void(uint32_t, uint32_t)> hook = {}) {
    events.clear();
    return export_gif(host, args, [&](uint32_t done, uint32_t total) {
      events.emplace_back(done, total);
      if (hook) hook(done, total);
    });
  }

  GifFile read(const std::filesystem::path& path) {
    GifFile gif = read_gif(mirel_testing::read_file(path));
    EXPECT_EQ(gif.error, "");
    EXPECT_TRUE(gif.trailer);
    return gif;
  }

  // Nothing but the named files in the output folder: no temporary file is left.
  void expect_only(const std::vector<std::string>& names) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "out")) found.push_back(entry.path().filename());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, names);
  }
};

TEST_F(GifExport, WritesEveryChangeWithItsDelayAndReportsProgress) {
  take(64, 36, 2.5, {0, 0.5, 1.5});
  std::filesystem::create_directories(dir / "out");
  const auto path = dir / "out" / "take.gif";
  ASSERT_TRUE(run({path, 10, std::nullopt, 80}));
  // 25 frames, all sampled: 25 sample events, then one per frame, out of 50.
  ASSERT_EQ(events.size(), 50u);
  for (size_t i = 0; i < events.size(); ++i) EXPECT_EQ(events[i], (std::pair<uint32_t, uint32_t>(i + 1, 50)));
  const GifFile gif = read(path);
  EXPECT_EQ((std::pair{gif.width, gif.height}), (std::pair<uint16_t, uint16_t>{64, 36}));
  ASSERT_EQ(gif.images.size(), 3u);
  // Each frame shows the stored frame of its time, from that time on: frames 0-4 the first, 5-14 the
  // second, 15-24 the third.
  EXPECT_EQ(gif.images[0].delay, 50);
  EXPECT_EQ(gif.images[1].delay, 100);
  EXPECT_EQ(gif.images[2].delay, 100);
  EXPECT_EQ((std::array{gif.images[1].left, gif.images[1].top, gif.images[1].width, gif.images[1].height}),
            (std::array<uint16_t, 4>{0, 0, 64, 36}));
  expect_only({"take.gif"});
}

TEST_F(GifExport, PaletteIsTheOneTrainedOnAllSampleFrames) {
  // 100 frames at 10 fps: 48 samples. Training on the sampled pixels as the frames render gives the
  // palette of the whole sample frames.
  std::vector<double> changes;
  for (int i = 0; i < 10; ++i) changes.push_back(i);
  take(96, 54, 10, changes);
  std::filesystem::create_directories(dir / "out");
  ASSERT_TRUE(run({dir / "out" / "a.gif", 10, 40, 90}));
  auto context = prepare_render(host, 10, CheckOrder::FramesFirst, CancelTest::None);
  ASSERT_TRUE(context);
  std::vector<RgbaFrame> samples;
  for (uint64_t i : palette_sample_indices(100))
    samples.push_back(mirel_encode::downscale_rgba(*export_frame_at(*context, i), 40));
  const auto expected =
      mirel_encode::palette_bytes(mirel_encode::build_palette(samples, mirel_encode::gif_sample_factor(90)));
  const GifFile gif = read(dir / "out" / "a.gif");
  EXPECT_EQ(gif.palette, std::vector<uint8_t>(expected.begin(), expected.end()));
  EXPECT_EQ((std::pair{gif.width, gif.height}), (std::pair<uint16_t, uint16_t>{40, 22}));
  EXPECT_EQ(events.back(), (std::pair<uint32_t, uint32_t>{148, 148}));
}

TEST_F(GifExport, StillTakesAndEmptyTimelines) {
  take(64, 36, 10, {0});
  std::filesystem::create_directories(dir / "out");
  // A still screen: one image lasting every frame (100 x 10), also past the largest delay (capped).
  ASSERT_TRUE(run({dir / "out" / "still.gif", 10, std::nullopt, 80}));
  GifFile gif = read(dir / "out" / "still.gif");
  ASSERT_EQ(gif.images.size(), 1u);
  EXPECT_EQ(gif.images[0].delay, 1000);
  // Everything cut: one frame, totals of 2; fps 0 likewise, with a delay of 100.
  host.project.cuts = {{0, 10}};
  ASSERT_TRUE(run({dir / "out" / "cut.gif", 10, std::nullopt, 80}));
  EXPECT_EQ(events, (std::vector<std::pair<uint32_t, uint32_t>>{{1, 2}, {2, 2}}));
  EXPECT_EQ(read(dir / "out" / "cut.gif").images.size(), 1u);
  host.project.cuts.clear();
  ASSERT_TRUE(run({dir / "out" / "zero.gif", 0, std::nullopt, 80}));
  gif = read(dir / "out" / "zero.gif");
  ASSERT_EQ(gif.images.size(), 1u);
  EXPECT_EQ(gif.images[0].delay, 100);
}

// A 25.3 s edit at 15 fps (380 frames of 1/15 s, the last one cut short by the end) lasts 25.3 s:
// the images carry their rounding, 7, 6, 7 hundredths, through still stretches and changing ones.
TEST_F(GifExport, TheGifLastsAsLongAsTheEdit) {
  std::vector<double> changes{0, 3.3, 10.1};
  for (int i = 0; i < 30; ++i) changes.push_back(12 + i / 15.0);
  take(32, 18, 25.3, changes);
  std::filesystem::create_directories(dir / "out");
  ASSERT_TRUE(run({dir / "out" / "take.gif", 15, std::nullopt, 80}));
  const GifFile gif = read(dir / "out" / "take.gif");
  uint64_t total = 0;
  for (const auto& image : gif.images) total += image.delay;
  EXPECT_EQ(total, 2530u);
  ASSERT_GE(gif.images.size(), 30u);
  const auto changing =
      std::find_if(gif.images.begin(), gif.images.end(), [](const auto& image) { return image.delay < 8; });
  ASSERT_LE(changing + 3, gif.images.end());
  EXPECT_EQ(changing[0].delay + changing[1].delay + changing[2].delay, 20);
}

TEST_F(GifExport, RefusalsBeforeAnythingIsWritten) {
  host.cancel = true;
  host.open = false;
  EXPECT_EQ(run({dir / "x.gif", 10, std::nullopt, 80}).error(), "#no-recording");
  EXPECT_FALSE(host.cancel) << "the flag is cleared first";
  take(64, 36, 1, {0});
  host.gpu = nullptr;
  host.open = true;
  EXPECT_EQ(run({dir / "x.gif", 10, std::nullopt, 80}).error(), "#gpu-unavailable");
  host.gpu = tarno_lib::testing::shared_compositor();
  // A folder that does not exist: found only when the file is created, after the samples. The
  // answer keeps the system's cause, for the page to tell the user.
  EXPECT_EQ(run({dir / "none" / "x.gif", 10, std::nullopt, 80}).error(),
            "io error: No such file or directory (os error 2)");
  EXPECT_EQ(events.size(), 10u);
  EXPECT_FALSE(std::filesystem::exists(dir / "x.gif"));
}

TEST_F(GifExport, CancelLeavesTheOldFileAndTheAnswerAgreesWithIt) {
  take(64, 36, 10, {0, 5});
  std::filesystem::create_directories(dir / "out");
  const auto path = dir / "out" / "old.gif";
  auto& log = mirel_testing::LogCapture::get();
  // While the samples render, after the stream opened, and after the last frame: always cancelled,
  // the old file always kept.
  for (uint32_t at : {10u, 48u + 30u, 148u}) {
    mirel_testing::write_file(path, "old");
    log.take_lines();
    auto result = run({path, 10, std::nullopt, 80}, [&](uint32_t done, uint32_t) {
      if (done == at) host.cancel = true;
    });
    EXPECT_EQ(result.error(), "#job-cancelled") << at;
    EXPECT_EQ(events.back().first, at) << "no progress after the cancel";
    EXPECT_EQ(mirel_testing::read_file(path), "old") << at;
    expect_only({"old.gif"});
    const auto lines = log.take_lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "tarno_lib::session: GIF export failed: #job-cancelled"),
              lines.end())
        << at;
  }
}

TEST_F(GifExport, AFailedWriteIsAFailedExport) {
  take(64, 36, 10, {0, 2, 4, 6, 8});
  std::filesystem::create_directories(dir / "out");
  const auto path = dir / "out" / "old.gif";
  mirel_testing::write_file(path, "old");
  // Files may not grow past 1500 bytes: the stream opens, and writing the images fails.
  auto result = [&] {
    tarno_lib::testing::FileSizeLimit full(1500);
    return run({path, 10, std::nullopt, 80});
  }();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "gif encoding failed: File too large (os error 27)");
  EXPECT_EQ(mirel_testing::read_file(path), "old");
  expect_only({"old.gif"});
}

TEST_F(GifExport, AFolderRemovedWhileItWritesEndsTheExportAtOnce) {
  take(64, 36, 10, {0, 2, 4, 6, 8});
  std::filesystem::create_directories(dir / "out");
  // 100 frames after 48 palette samples; the folder goes once output frame 4 is placed.
  auto result = run({dir / "out" / "take.gif", 10, std::nullopt, 80}, [&](uint32_t done, uint32_t) {
    if (done == 48 + 5) std::filesystem::remove_all(dir / "out");
  });
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "gif encoding failed: No such file or directory (os error 2)");
  EXPECT_EQ(events.size(), 48u + 5);
  EXPECT_FALSE(std::filesystem::exists(dir / "out"));
}

struct GifEstimate : GifExport {
  std::vector<std::string> leftovers() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "cache" / "com.tarno.desktop" / "temp")) {
      names.push_back(entry.path().filename());
    }
    return names;
  }
};

TEST_F(GifEstimate, ExtrapolatesFromItsWindowsAndLeavesNoFile) {
  mirel_testing::ScopedEnv cache("XDG_CACHE_HOME", (dir / "cache").string());
  take(96, 54, 10, {0, 2, 4, 6, 8});
  host.cancel = true;  // the estimate neither reads nor clears the flag
  auto busy = estimate_gif(host, 10, std::nullopt, 80);
  ASSERT_TRUE(busy) << busy.error();
  EXPECT_TRUE(host.cancel);
  EXPECT_TRUE(leftovers().empty());
  auto reduced = estimate_gif(host, 10, 48, 80);
  ASSERT_TRUE(reduced);
  EXPECT_LT(*reduced, *busy);

  // A still take costs one image whatever its length: 1.15 x the one-frame GIF, give or take the
  // few bytes of each further (empty) frame.
  take(96, 54, 10, {0});
  auto still = estimate_gif(host, 10, std::nullopt, 80);
  auto context = prepare_render(host, 10, CheckOrder::CompositorFirst, CancelTest::None);
  std::vector<RgbaFrame> one{*export_frame_at(*context, 0)};
  auto key = gif_sample_size(one, 1, {std::nullopt, 10, 80}, dir.path(), 0, "key");
  ASSERT_TRUE(still && key);
  EXPECT_EQ(*still, static_cast<uint64_t>(std::llround(*key * 1.15)));
}

TEST_F(GifEstimate, RefusalsAndScratchFilesRemovedAfterFailures) {
  mirel_testing::ScopedEnv cache("XDG_CACHE_HOME", (dir / "cache").string());
  host.open = false;
  EXPECT_EQ(estimate_gif(host, 10, std::nullopt, 80).error(), "#no-recording");
  host.open = true;
  take(64, 36, 1, {0});
  host.gpu = nullptr;
  EXPECT_EQ(estimate_gif(host, 10, std::nullopt, 80).error(), "#gpu-unavailable");
  auto none = gif_sample_size({}, 0, {std::nullopt, 10, 80}, dir.path(), 0, "win");
  EXPECT_EQ(none.error(), "no frames to encode");
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_EQ(entry.path().filename().string().find("mirel-size-estimate-"), std::string::npos);
  }
}

}  // namespace
}  // namespace tarno_lib::exports
