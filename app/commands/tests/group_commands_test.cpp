#include <gtest/gtest.h>

#include "command_fixture.h"
#include "mirel_testing/log_capture.h"
#include "tarno_lib/commands/dispatcher.h"
#include "tarno_lib/engine/testing/test_engine.h"
#include "tarno_lib/managed_state.h"

namespace tarno_lib::commands {
namespace {

using testing::Answered;
using testing::make_call;

class InlineCommands : public ::testing::Test, public testing::CommandApp {
 protected:
  void SetUp() override { app.state().manage(border); }
  void make_ready() { engine->fill(core); }

  std::shared_ptr<BorderState> border = std::make_shared<BorderState>();
  std::shared_ptr<EngineCore> core = tarno_lib::testing::test_engine();
};

TEST_F(InlineCommands, ArgumentErrorsComeFirstAndStopReading) {
  struct Case {
    const char* name;
    nlohmann::json args;
    const char* error;
  };
  const Case cases[] = {
      {"add_box",
       {{"x", 0}, {"y", 0}, {"w", 1}, {"t", "not read"}},
       "invalid args `h` for command `add_box`: command add_box missing required key h"},
      {"add_box", {{"x", "0"}}, "invalid args `x` for command `add_box`: invalid type: string \"0\", expected f64"},
      {"delete_caption",
       {{"id", -1}},
       "invalid args `id` for command `delete_caption`: invalid value: integer `-1`, expected u32"},
      {"delete_caption",
       {{"id", 2.5}},
       "invalid args `id` for command `delete_caption`: invalid type: floating point `2.5`, expected u32"},
      {"delete_caption",
       {{"id", 4294967296u}},
       "invalid args `id` for command `delete_caption`: invalid value: integer `4294967296`, expected u32"},
      {"delete_caption",
       {{"id", nullptr}},
       "invalid args `id` for command `delete_caption`: invalid type: null, expected u32"},
      {"add_text",
       {{"text", 5}},
       "invalid args `text` for command `add_text`: invalid type: integer `5`, expected a string"},
      {"set_caption_text",
       {{"text", "x"}},
       "invalid args `id` for command `set_caption_text`: command set_caption_text missing required key id"},
  };
  // While the engine is starting, and once it runs: a bad argument wins over the guard.
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) make_ready();
    for (const auto& c : cases) EXPECT_EQ(call(c.name, c.args).error(), c.error) << c.name;
  }
  // An id written with an exponent or a fraction is not an id.
  auto parsed = nlohmann::json::parse(R"({"id": 1e3})");
  EXPECT_NE(call("delete_caption", parsed).error().find("expected u32"), std::string::npos);
  EXPECT_NE(call("delete_caption", nlohmann::json::parse(R"({"id": 3.0})")).error().find("expected u32"),
            std::string::npos);
}

TEST_F(InlineCommands, EngineGuardAfterArguments) {
  const nlohmann::json box = {{"x", 0}, {"y", 0}, {"w", 1}, {"h", 1}, {"t", 0}};
  EXPECT_EQ(call("add_box", box).error(), "engine-starting");
  EXPECT_EQ(call("delete_caption", {{"id", 1}}).error(), "engine-starting");
  engine->fill(std::string("preview server: port taken"));
  EXPECT_EQ(call("add_box", box).error(), "engine failed to start: preview server: port taken");
  EXPECT_EQ(call("update_annotation_range", {{"id", 1}, {"start", 0}, {"end", 1}}).error(),
            "engine failed to start: preview server: port taken");
}

TEST_F(InlineCommands, ClipboardNeedsNoEngine) {
  EXPECT_EQ(call("copy_export_to_clipboard", {{"path", "/tmp/take ü 🎬.mp4"}}).value(), nullptr);
  EXPECT_EQ(call("copy_export_to_clipboard", {{"path", ""}}).value(), nullptr);
  ASSERT_EQ(app.clipboard.size(), 2u);
  EXPECT_EQ(app.clipboard[0], std::vector<std::string>{"/tmp/take ü 🎬.mp4"});
  EXPECT_TRUE(app.clipboard[1].empty());
  EXPECT_EQ(call("copy_export_to_clipboard", {}).error(),
            "invalid args `path` for command `copy_export_to_clipboard`: command copy_export_to_clipboard missing "
            "required key path");
}

TEST_F(InlineCommands, APageFailureIsOneBoundedWarningLineWithoutTheEngine) {
  auto& log = mirel_testing::LogCapture::get();
  log.clear();
  EXPECT_EQ(call("log_page_failure", {{"where", "autosave"}, {"error", "engine-starting"}}).value(), nullptr);
  // A line break cannot start a line of its own; a long text is cut where a character begins.
  std::string wide;
  for (int i = 0; i < 600; ++i) wide += "\xC3\xA9";
  EXPECT_EQ(call("log_page_failure", {{"where", "a\nb\r"}, {"error", "two\nlines"}}).value(), nullptr);
  EXPECT_EQ(call("log_page_failure", {{"where", "wide"}, {"error", wide}}).value(), nullptr);
  std::vector<std::string> lines;
  for (const auto& e : log.events()) {
    if (e.target == "tarno_lib::page") lines.push_back(e.message);
  }
  std::string cut;
  for (int i = 0; i < 500; ++i) cut += "\xC3\xA9";
  EXPECT_EQ(lines,
            (std::vector<std::string>{"autosave: engine-starting", "a b : two lines", "wide: " + cut + "\u2026"}));
  EXPECT_EQ(call("log_page_failure", {{"where", "x"}}).error(),
            "invalid args `error` for command `log_page_failure`: command log_page_failure missing required key error");
}

TEST_F(InlineCommands, RegionAndExportCancelUseTheStates) {
  const nlohmann::json rect = {{"x", 1920}, {"y", 0}, {"w", 800}, {"h", 600}};
  EXPECT_EQ(call("set_region", rect).error(), "engine-starting");
  // The combination is checked before the guard.
  for (const nlohmann::json& partial : {nlohmann::json{{"x", 1}}, nlohmann::json{{"y", 1}, {"w", 8}, {"h", 8}},
                                        nlohmann::json{{"x", 1}, {"y", 1}, {"w", 8}, {"h", nullptr}}}) {
    EXPECT_EQ(call("set_region", partial).error(), "set_region: provide all of x, y, w, h, or none for full screen");
  }
  EXPECT_FALSE(border->capture_rect());
  make_ready();
  EXPECT_EQ(call("set_region", {{"x", -1}, {"y", 0}, {"w", 8}, {"h", 8}}).error(),
            "invalid args `x` for command `set_region`: invalid value: integer `-1`, expected u32");
  EXPECT_EQ(call("set_region", {{"x", 2147483640u}, {"y", 0}, {"w", 800}, {"h", 600}}).error(),
            "capture region 800×600 at (2147483640, 0) is outside every display");
  EXPECT_EQ(call("set_region", rect).value(), nullptr);
  EXPECT_EQ(border->capture_rect(), (RegionRect{1920, 0, 800, 600}));
  EXPECT_EQ(call("set_region", {{"x", nullptr}}).value(), nullptr);
  EXPECT_FALSE(border->capture_rect());

  EXPECT_EQ(call("cancel_export", {}).value(), nullptr);
  EXPECT_TRUE(core->export_cancel);
}

}  // namespace
}  // namespace tarno_lib::commands

namespace tarno_lib::commands {
namespace {

TEST(EngineAnswers, HealthAndPreviewAddressInTheirKeyOrder) {
  testing::CommandApp c;
  EXPECT_EQ(c.call("engine_health", {}).error(), "engine-starting");
  EXPECT_EQ(c.call("preview_port", {}).error(), "engine-starting");
  c.engine->fill(tarno_lib::testing::test_engine());
  EXPECT_EQ(c.call("engine_health", {}).text(), R"({"gpu":false})");
  EXPECT_EQ(c.call("preview_port", {}).text(), R"({"port":0,"token":""})");
}

}  // namespace
}  // namespace tarno_lib::commands
