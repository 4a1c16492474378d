// A recorded take's pictures through the real executable's page bridge: thumbnails, a screenshot,
// a GIF size estimate and a GIF export, checked against what the page got and what ffmpeg reads.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "mirel_project/project_file.h"
#include "mirel_testing/services.h"
#include "mirel_testing/support.h"
#include "support/app_instance.h"
#include "tarno_lib/frame_store/frame_store_writer.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// 3 s of a 320 x 180 screen, a frame every 0.1 s: a box moving over a teal desktop.
void record_take(const std::filesystem::path& dir) {
  auto writer = tarno_lib::frame_store::create(dir);
  ASSERT_TRUE(writer) << writer.error();
  for (int i = 0; i < 30; ++i) {
    mirel_capture::CapturedFrame frame;
    frame.width = 320;
    frame.height = 180;
    frame.timestamp = i * 100'000'000LL;
    frame.pixels.resize(320 * 180 * 4);
    for (uint32_t y = 0; y < 180; ++y) {
      for (uint32_t x = 0; x < 320; ++x) {
        uint8_t* p = &frame.pixels[(y * 320 + x) * 4];
        const bool box = x >= uint32_t(20 + i * 8) && x < uint32_t(60 + i * 8) && y >= 60 && y < 110;
        p[0] = box ? 250 : 140, p[1] = box ? 250 : 120, p[2] = box ? 250 : 30, p[3] = 255;  // BGRA
      }
    }
    ASSERT_TRUE(tarno_lib::frame_store::append_frame(*writer, std::move(frame)));
  }
  ASSERT_TRUE(tarno_lib::frame_store::finish(std::move(*writer)));
  mirel_project::Project take;
  take.source = {(dir / "frames").string(), 320, 180, 30.0, 3.0};
  take.frame.background.value = mirel_project::Background::Solid{{0.1F, 0.1F, 0.12F, 1}};
  ASSERT_TRUE(mirel_project::save_project_file(dir / "project.json", take));
}

TEST(Pictures, ThePageGetsThumbnailsAScreenshotAnEstimateAndAGif) {
  MIREL_REQUIRE_TEST_SERVICES();
  mirel_testing::TempDir home;
  record_take(home / "take");
  std::filesystem::create_directories(home / "config" / "com.tarno.desktop");
  std::filesystem::create_directories(home / "out");
  mirel_testing::write_file(home / "config" / "com.tarno.desktop" / "prefs.json",
                            json{{"check-export-dir", (home / "out").string()}}.dump());

  e2e::Instance app(home);
  app.set_env("TARNO_CHECK_TAKE", (home / "take").string());
  app.launch(PICTURES_CHECK_EXE);
  auto line = app.wait_log("page event pictures://check: ", 120s);
  ASSERT_TRUE(line) << app.log();
  const json steps = json::parse(line->substr(line->find('[')));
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
  const std::string probe = e2e::capture(
      "ffprobe -v error -count_frames -select_streams v -show_entries stream=width,height,nb_read_frames -of csv=p=0 "
      "'" +
      gif.string() + "'");
  EXPECT_EQ(probe, "160,90,30\n");  // every frame changed: the box moves
  const double actual = static_cast<double>(std::filesystem::file_size(gif));
  EXPECT_GT(estimated, actual * 0.5) << actual;
  EXPECT_LT(estimated, actual * 2.0) << actual;
  // No temporary file beside the GIF, no scratch file in the private temp folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home / "out"), {}), 1);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home / "cache")) {
    EXPECT_EQ(entry.path().filename().string().find("mirel-size-estimate-"), std::string::npos) << entry.path();
  }

  EXPECT_TRUE(app.screenshot_painted("pictures-check-page"));
}

}  // namespace
