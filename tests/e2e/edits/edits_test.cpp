// Edits a take through the real executable's page bridge: the answers the page gets and the
// editor snapshot after them.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "mirel_project/project_file.h"
#include "mirel_testing/services.h"
#include "mirel_testing/support.h"
#include "support/app_instance.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

TEST(Edits, ThePageEditsTheTakeAndTheSnapshotFollows) {
  MIREL_REQUIRE_TEST_SERVICES();
  mirel_testing::TempDir home;
  mirel_project::Project take;
  take.source = {(home / "take" / "frames").string(), 1280, 720, 30.0, 10.0};
  for (int i = 0; i < 300; ++i)
    take.events.push_back({mirel_project::InputEvent::Move{i / 30.0, {0.2 + i / 600.0, 0.4}}});
  ASSERT_TRUE(mirel_project::save_project_file(home / "project.json", take));
  std::filesystem::create_directories(home / "take");

  e2e::Instance app(home);
  app.set_env("TARNO_CHECK_PROJECT", (home / "project.json").string());
  app.set_env("TARNO_CHECK_TAKE_DIR", (home / "take").string());
  app.launch(EDITS_CHECK_EXE);
  auto line = app.wait_log("page event edits://check: ", 60s);
  ASSERT_TRUE(line) << app.log();
  const json steps = json::parse(line->substr(line->find('[')));
  const auto answer = [&](size_t i) { return steps.at(i).at(1); };
  ASSERT_EQ(steps.size(), 15u) << steps.dump();
  EXPECT_TRUE(answer(0).contains("ok")) << answer(0);
  EXPECT_EQ(answer(1)["ok"][0]["start"], 2.0) << answer(1);
  EXPECT_EQ(answer(2)["ok"], json::parse(R"([{"start":4.0,"end":5.0}])"));
  EXPECT_EQ(answer(3)["ok"], json::parse(R"([{"start":6.0,"end":8.0,"factor":2.0}])"));
  EXPECT_EQ(answer(4)["ok"], true);
  EXPECT_EQ(answer(5)["ok"], true);
  EXPECT_EQ(answer(6)["ok"], true);

  // What the editor shows: the zoom, the redone cut, no speed region.
  const json state = answer(7)["ok"];
  EXPECT_EQ(state["duration"], 10.0);
  ASSERT_EQ(state["zooms"].size(), 1u) << state;
  EXPECT_EQ(state["zooms"][0]["start"], 2.0);
  EXPECT_EQ(state["zooms"][0]["end"], 4.0);
  EXPECT_EQ(state["cuts"], json::parse(R"([{"start":4.0,"end":5.0}])"));
  EXPECT_EQ(state["speed_regions"], json::array());
  EXPECT_EQ(state["trim"], nullptr);

  // The undo sent before the edit undid the cut, not the edit that followed it.
  EXPECT_EQ(answer(8)["ok"], true);
  EXPECT_EQ(answer(9)["ok"], json::parse(R"([{"start":1.0,"end":1.5}])"));
  EXPECT_EQ(answer(10)["ok"]["cuts"], json::parse(R"([{"start":1.0,"end":1.5}])"));
  EXPECT_EQ(answer(10)["ok"]["zooms"].size(), 1u);

  // The colour of 1e300 is refused with no undo step, and the saved take loads again.
  EXPECT_TRUE(answer(11).contains("ok")) << answer(11);
  EXPECT_TRUE(answer(12).value("error", "").starts_with("invalid args `r` for command `set_annotation_color`: "))
      << answer(12);
  EXPECT_EQ(answer(13)["ok"], true);
  EXPECT_TRUE(answer(14).contains("ok")) << answer(14);
  auto saved = mirel_project::load_project_file(home / "take" / "project.json");
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_TRUE(saved->texts.empty());

  EXPECT_TRUE(app.screenshot_painted("edits-check-page"));
}

}  // namespace
