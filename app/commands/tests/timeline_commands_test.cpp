#include <gtest/gtest.h>

#include <limits>

#include "command_fixture.h"
#include "tarno_lib/engine/testing/test_engine.h"

namespace tarno_lib::commands {
namespace {

using nlohmann::json;

class TimelineCommands : public ::testing::Test, public testing::CommandApp {
 protected:
  void SetUp() override { engine->fill(core); }
  void open(double duration) {
    mirel_project::Project p;
    p.source = {"/takes/t/frames", 1920, 1080, 30.0, duration};
    tarno_lib::testing::open_take(*core, std::move(p));
  }
  std::shared_ptr<EngineCore> core = tarno_lib::testing::test_engine();
};

TEST_F(TimelineCommands, AnswersAsThePageReadsThem) {
  open(10);
  struct Case {
    const char* command;
    json args;
    const char* answer;
  };
  const Case cases[] = {
      {"add_cut", {{"start", 5}, {"end", 3}}, R"([{"start":3.0,"end":5.0}])"},
      {"add_cut", {{"start", 9.98}, {"end", 12}}, R"([{"start":3.0,"end":5.0},{"start":9.9,"end":10.0}])"},
      {"update_cut", {{"index", 0}, {"start", 6}, {"end", 7}}, R"([{"start":6.0,"end":7.0},{"start":9.9,"end":10.0}])"},
      {"delete_cut", {{"index", 2}}, nullptr},
      {"add_speed", {{"start", 9.98}, {"end", 12}, {"factor", 1}}, R"([{"start":9.8,"end":10.0,"factor":1.25}])"},
      {"update_speed",
       {{"index", 0}, {"start", 1}, {"end", 2}, {"factor", 100}},
       R"([{"start":1.0,"end":2.0,"factor":16.0}])"},
      {"auto_speed", {{"factor", 1}}, R"([{"start":0.6,"end":9.6,"factor":1.5}])"},
      {"clear_speed", json::object(), "null"},
      {"set_trim", {{"start", 0}, {"end", 10}}, "null"},
      {"set_trim", {{"start", 2}, {"end", 2.1}}, nullptr},
      {"add_zoom",
       {{"t", 3}},
       R"([{"start":3.0,"end":5.0,"amount":1.8,"mode":"Auto","edge_snap_ratio":0.25,"style":"Smooth"}])"},
      {"set_zoom_style",
       {{"index", 0}, {"style", "  SNAPPY "}},
       R"([{"start":3.0,"end":5.0,"amount":1.8,"mode":"Auto","edge_snap_ratio":0.25,"style":"Snappy"}])"},
      {"set_zoom_focus",
       {{"index", 0}, {"x", 0.3}, {"y", 1.7}},
       R"([{"start":3.0,"end":5.0,"amount":1.8,"mode":{"Manual":{"pos":[0.3,1.0]}},"edge_snap_ratio":0.25,"style":"Snappy"}])"},
      {"set_zoom_focus",
       {{"index", 0}, {"x", 0.3}},
       R"([{"start":3.0,"end":5.0,"amount":1.8,"mode":"Auto","edge_snap_ratio":0.25,"style":"Snappy"}])"},
      {"delete_zoom", {{"index", 0}}, "[]"},
      {"add_zoom_aimed",
       {{"t", 0}, {"x", 1.4}, {"y", -0.2}, {"amount", 9}},
       R"([{"start":0.0,"end":2.0,"amount":4.0,"mode":{"Manual":{"pos":[1.0,0.0]}},"edge_snap_ratio":0.25,"style":"Smooth"}])"},
      {"plan_zoom_auto", {{"amount", 10}}, "[]"},
      {"undo", json::object(), "true"},
  };
  for (const auto& c : cases) {
    const auto got = call(c.command, c.args);
    if (c.answer)
      EXPECT_EQ(got.text(), c.answer) << c.command << " " << c.args.dump();
    else
      EXPECT_TRUE(got.is_error()) << c.command << " " << c.args.dump();
  }
  EXPECT_EQ(call("delete_cut", {{"index", 2}}).error(), "no such cut");
  EXPECT_EQ(call("set_trim", {{"start", 5}, {"end", 2}}).error(), "trim range too short");
  EXPECT_EQ(call("update_zoom", {{"index", 3}, {"start", 1}, {"end", 2}, {"amount", 2}}).error(),
            "no such zoom segment");
  EXPECT_EQ(call("delete_speed", {{"index", 0}}).error(), "no such speed region");
}

TEST_F(TimelineCommands, ClipStateAfterPlanZoomAutoKeepsClickZoomsOn) {
  open(10);
  ASSERT_EQ(call("plan_zoom_auto", {{"amount", 10}}).text(), "[]");
  auto locked = core->take.lock();
  EXPECT_EQ(locked.take()->project.zoom_config.amount, 4.0);
  EXPECT_TRUE(locked.take()->project.zoom_config.auto_zoom_on_click);
}

TEST_F(TimelineCommands, NonFiniteNumbersAreArgumentErrors) {
  open(10);
  // A page's text cannot carry them (the JSON reader refuses 1e400), but a value can.
  const json huge = std::numeric_limits<double>::infinity();
  EXPECT_EQ(
      call("add_cut", {{"start", huge}, {"end", 2}}).error(),
      "invalid args `start` for command `add_cut`: invalid value: a number out of range, expected a finite number");
  EXPECT_TRUE(call("update_zoom",
                   {{"index", 0}, {"start", 0}, {"end", 1}, {"amount", std::numeric_limits<double>::quiet_NaN()}})
                  .is_error());
  EXPECT_TRUE(call("set_zoom_focus", {{"index", 0}, {"x", huge}, {"y", 0.5}}).is_error());
  EXPECT_EQ(call("undo", json::object()).text(), "false");  // nothing was stored
}

TEST_F(TimelineCommands, AnUndoSentBeforeAnEditNeverUndoesIt) {
  open(10);
  ASSERT_FALSE(call("add_zoom", {{"t", 4}}).is_error());
  // Dispatched back to back, as a page that does not wait for answers sends them.
  auto undone = std::make_shared<testing::Answered>();
  auto added = std::make_shared<testing::Answered>();
  ASSERT_TRUE(dispatch_command(testing::make_call(app, "undo", json::object(), undone)));
  ASSERT_TRUE(dispatch_command(testing::make_call(app, "add_cut", {{"start", 1}, {"end", 2}}, added)));
  runtime->run_pending();
  EXPECT_EQ(undone->text(), "true");
  EXPECT_EQ(added->text(), R"([{"start":1.0,"end":2.0}])");
  auto locked = core->take.lock();
  EXPECT_TRUE(locked.take()->project.zooms.empty());
  EXPECT_EQ(locked.take()->project.cuts.size(), 1u);
}

TEST_F(TimelineCommands, ZoomStyleIsCheckedBeforeTheEngine) {
  CommandApp starting;
  EXPECT_EQ(starting.call("set_zoom_style", {{"index", 0}, {"style", "Bouncy"}}).error(), "unknown zoom style: Bouncy");
  EXPECT_EQ(starting.call("undo", json::object()).error(), "engine-starting");
  EXPECT_EQ(call("add_cut", {{"start", 1}, {"end", 2}}).error(), "#no-recording");
  EXPECT_EQ(call("clip_state", json::object()).error(), "#no-recording");
  EXPECT_EQ(call("undo", json::object()).text(), "false");
}

TEST_F(TimelineCommands, SilencePlanRunsOnTheJobPool) {
  open(10);
  // No audio track: answered from the job.
  auto answered = std::make_shared<testing::Answered>();
  ASSERT_TRUE(dispatch_command(testing::make_call(app, "plan_silence_cuts", {{"minSilenceMs", 50}}, answered)));
  EXPECT_FALSE(answered->answer);
  runtime->run_pending();  // the task
  runtime->run_pending();  // the job it spawned
  EXPECT_EQ(answered->error(), "#captions-no-audio-track");
  EXPECT_TRUE(call("plan_silence_cuts", {{"padMs", -1}}).error().starts_with("invalid args `padMs`"));
}

}  // namespace
}  // namespace tarno_lib::commands
