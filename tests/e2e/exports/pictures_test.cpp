// A recorded take's pictures through the real executable's page bridge: thumbnails, a screenshot,
// a GIF size estimate and a GIF export, checked against what the page got and what ffmpeg reads.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "media_probe.h"
#include "mirel_testing/services.h"
#include "mirel_testing/support.h"
#include "recorded_take.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The box of frame i over the teal desktop: x from 20 + 8i, 40 wide; y from 60, 50 high.
bool in_box(int i, uint32_t x, uint32_t y) {
  return x >= uint32_t(20 + i * 8) && x < uint32_t(60 + i * 8) && y >= 60 && y < 110;
}

TEST(Pictures, ThePageGetsThumbnailsAScreenshotAnEstimateAndAGif) {
  MIREL_REQUIRE_TEST_SERVICES();
  mirel_testing::TempDir home;
  // 3 s of a 320 x 180 screen, a frame every 0.1 s: a white box moving over a teal desktop.
  mirel_project::Project project;
  project.frame.background.value = mirel_project::Background::Solid{{0.1F, 0.1F, 0.12F, 1}};
  e2e::record_take(
      home / "take", 320, 180, 3, 10,
      [](int i, uint8_t* p, uint32_t x, uint32_t y) {
        const bool box = in_box(i, x, y);
        p[0] = box ? 250 : 140, p[1] = box ? 250 : 120, p[2] = box ? 250 : 30, p[3] = 255;
      },
      project);
  std::filesystem::create_directories(home / "out");

  e2e::Instance app(home);
  const json steps = e2e::run_check(app, home, "pictures", home / "out");
  ASSERT_EQ(steps.size(), 6u) << steps.dump();
  const auto answer = [&](size_t i) { return steps.at(i).at(1); };
  ASSERT_TRUE(answer(0).contains("ok")) << answer(0);

  const json thumbs = answer(1);
  ASSERT_TRUE(thumbs.contains("ok")) << thumbs;
  ASSERT_EQ(thumbs["ok"].size(), 4u);
  for (const json& t : thumbs["ok"]) EXPECT_EQ(t, json::parse(R"({"png":true,"width":64,"height":36})"));

  const json shot = answer(2);
  ASSERT_TRUE(shot.contains("ok")) << shot;
  EXPECT_EQ(shot["ok"]["png"], true);
  EXPECT_GT(shot["ok"]["width"].get<int>(), 320);
  EXPECT_EQ(shot["alpha"], 255);

  const json estimate = answer(3);
  ASSERT_TRUE(estimate.contains("ok")) << estimate << app.log();
  const double estimated = estimate["ok"].get<double>();

  EXPECT_EQ(answer(4), json::parse(R"({"ok":null})"));
  // 30 frames, all palette samples, then each frame: 60 events, the last (60, 60).
  EXPECT_EQ(answer(5), json::parse(R"({"count":60,"last":[60,60]})"));
  const auto gif = home / "out" / "take.gif";
  ASSERT_TRUE(std::filesystem::exists(gif));
  const double actual = static_cast<double>(std::filesystem::file_size(gif));
  EXPECT_GT(estimated, actual * 0.5) << actual;
  EXPECT_LT(estimated, actual * 2.0) << actual;

  // ffmpeg reads 30 images of 160 x 90 (every frame changed: the box moves), each showing its frame:
  // the box where that frame had it, halved, the desktop's colour around it.
  const std::string raw = tarno_lib::testing::run_command("ffmpeg -v error -i " + tarno_lib::testing::quoted(gif) +
                                                          " -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -");
  const size_t image_bytes = 160 * 90 * 3;
  ASSERT_EQ(raw.size(), 30 * image_bytes);
  for (int k = 0; k < 30; ++k) {
    const auto* image = reinterpret_cast<const uint8_t*>(raw.data()) + k * image_bytes;
    for (uint32_t y = 0; y < 90; y += 3) {
      for (uint32_t x = 0; x < 160; ++x) {
        const uint8_t* p = image + (size_t{y} * 160 + x) * 3;
        // Pixels whose box straddles the box's edge are a blend; the others are one colour or the other.
        const bool box = in_box(k, 2 * x, 2 * y);
        if (box != in_box(k, 2 * x + 1, 2 * y + 1)) continue;
        const std::array<int, 3> want = box ? std::array{250, 250, 250} : std::array{30, 120, 140};
        for (int c = 0; c < 3; ++c)
          ASSERT_NEAR(p[c], want[c], 12) << "image " << k << " at " << x << "," << y << " channel " << c;
      }
    }
  }

  // No temporary file beside the GIF, no scratch file in the private temp folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home / "out"), {}), 1);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home / "cache")) {
    EXPECT_EQ(entry.path().filename().string().find("mirel-size-estimate-"), std::string::npos) << entry.path();
  }

  EXPECT_TRUE(app.screenshot_painted("exports-check-pictures"));
}

}  // namespace
