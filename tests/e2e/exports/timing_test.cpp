// When stored pictures show in what the real executable exports: a take stored as takes were before
// every capture slot had its entry, a picture only where the screen changed. Still for 1 s, then a
// change; a white flash at 2.41 s with a click, over at 2.6 s. Each picture shows from its own time
// until the next, never earlier: in MP4s at 30 and 60 frames a second, a GIF and the thumbnails, and
// the flash and its click stay within one output frame.

#include <gtest/gtest.h>

#include <cmath>

#include <nlohmann/json.hpp>

#include "media_probe.h"
#include "mirel_encode_testing/gif_reader.h"
#include "mirel_testing/services.h"
#include "mirel_testing/support.h"
#include "png_url.h"
#include "recorded_take.h"

namespace {

using nlohmann::json;

constexpr uint32_t kWidth = 320, kHeight = 180;
constexpr double kChange = 1.0, kFlash = 2.41, kFlashOver = 2.6;
constexpr uint8_t kStill = 40, kChanged = 120, kWhite = 250;

// The grey pictures of the take at their times, in seconds from its start (tick 0).
void store_pictures(const e2e::fs::path& dir, const std::vector<std::pair<double, uint8_t>>& pictures) {
  auto writer = tarno_lib::frame_store::create(dir);
  ASSERT_TRUE(writer) << writer.error();
  for (const auto& [at, grey] : pictures) {
    mirel_capture::CapturedFrame frame;
    frame.width = kWidth;
    frame.height = kHeight;
    frame.timestamp = int64_t(std::llround(at * 1e9));
    frame.pixels.resize(size_t{kWidth} * kHeight * 4);
    for (size_t p = 0; p < frame.pixels.size(); p += 4)
      frame.pixels[p] = frame.pixels[p + 1] = frame.pixels[p + 2] = grey;
    ASSERT_TRUE(tarno_lib::frame_store::append_frame(*writer, std::move(frame)));
  }
  ASSERT_TRUE(tarno_lib::frame_store::finish(std::move(*writer)));
}

// The first of the decoded grey pictures (kWidth × kHeight bytes each), from `from` on, whose middle
// is at least `grey` (below it, with `below`); the number of pictures when there is none.
size_t first_where(const std::string& pictures, size_t from, uint8_t grey, bool below = false) {
  const size_t size = size_t{kWidth} * kHeight, frames = pictures.size() / size;
  for (size_t k = from; k < frames; ++k)
    if ((uint8_t(pictures[k * size + size / 2 + kWidth / 2]) >= grey) != below) return k;
  return frames;
}

TEST(Timing, APictureShowsFromItsOwnTimeInEveryExportAndAFlashKeepsWithItsClick) {
  MIREL_REQUIRE_TEST_SERVICES();
  mirel_testing::TempDir home;
  const auto take = home / "take";
  const auto out = home / "out";
  std::filesystem::create_directories(out);
  store_pictures(take, {{0, kStill}, {kChange, kChanged}, {kFlash, kWhite}, {kFlashOver, kChanged}});
  mirel_project::Project project;
  project.click_sound = true;
  project.events.push_back({mirel_project::InputEvent::Click{kFlash, {0.5, 0.5}}});
  project.source = {(take / "frames").string(), kWidth, kHeight, 30, 4};
  ASSERT_TRUE(mirel_project::save_project_file(take / "project.json", project));

  e2e::Instance app(home);
  const json steps = e2e::run_check(app, home, "timing", out);
  ASSERT_EQ(steps.size(), 5u) << steps.dump();
  for (size_t i = 1; i < steps.size(); ++i) ASSERT_TRUE(steps[i][1].contains("ok")) << steps[i] << app.log();

  for (const int fps : {30, 60}) {
    SCOPED_TRACE(fmt::format("{} fps", fps));
    const auto mp4 = out / fmt::format("take-{}.mp4", fps);
    const std::string grey = tarno_lib::testing::decoded_video(mp4, "gray");
    ASSERT_EQ(grey.size(), size_t(4 * fps) * kWidth * kHeight);
    // Output frame k shows the picture stored at or before k / fps.
    const size_t changed = first_where(grey, 0, (kStill + kChanged) / 2);
    const size_t flash = first_where(grey, 0, (kChanged + kWhite) / 2);
    const size_t over = first_where(grey, flash, (kChanged + kWhite) / 2, true);
    EXPECT_EQ(changed, size_t(kChange * fps));
    EXPECT_EQ(flash, size_t(std::ceil(kFlash * fps)));
    EXPECT_EQ(over, size_t(std::llround(kFlashOver * fps)));

    // The click starts where the flash does, within one output frame.
    const auto samples = tarno_lib::testing::decoded_audio(mp4);
    size_t onset = 0;
    while (onset * 2 < samples.size() && std::abs(samples[onset * 2]) < 1000) ++onset;
    const double click = double(onset) / 48000;
    EXPECT_NEAR(click, kFlash, 0.002);
    EXPECT_GE(double(flash) / fps, click);
    EXPECT_LT(double(flash) / fps - click, 1.0 / fps);
  }

  // The GIF's images begin where their pictures do: 20 frames a second, 5 hundredths each.
  const auto gif = mirel_encode::testing::read_gif(mirel_testing::read_file(out / "take.gif"));
  ASSERT_EQ(gif.error, "");
  std::vector<std::pair<int, uint8_t>> starts;  // hundredths, grey
  int at = 0;
  for (const auto& image : gif.images) {
    const uint8_t index = image.indices[size_t(image.height / 2) * image.width + image.width / 2];
    starts.emplace_back(at, gif.palette[size_t(index) * 3]);
    at += image.delay;
  }
  ASSERT_EQ(starts.size(), 4u);
  const int want[] = {0, 100, 245, 260};
  const uint8_t greys[] = {kStill, kChanged, kWhite, kChanged};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(starts[i].first, want[i]) << i;
    EXPECT_NEAR(starts[i].second, greys[i], 8) << i;
  }
  EXPECT_EQ(at, 400);

  // Thumbnails at 0.67, 2 and 3.33 s: the first, nearer to the change, still shows the still screen.
  const json& thumbnails = steps[4][1]["ok"];
  ASSERT_EQ(thumbnails.size(), 3u);
  const uint8_t thumbed[] = {kStill, kChanged, kChanged};
  for (size_t i = 0; i < 3; ++i) {
    const auto picture = tarno_lib::testing::decode_png_url(thumbnails[i].get<std::string>());
    ASSERT_FALSE(picture.pixels.empty());
    EXPECT_NEAR(picture.pixels[(size_t(picture.height / 2) * picture.width + picture.width / 2) * 4], thumbed[i], 4)
        << i;
  }
}

}  // namespace
