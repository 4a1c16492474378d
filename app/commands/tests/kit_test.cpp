#include "tarno_lib/commands/kit.h"

#include <gtest/gtest.h>

#include "command_fixture.h"
#include "tarno_lib/managed_state.h"

namespace tarno_lib::commands {
namespace {

using testing::Answered;
using testing::make_call;

struct KitCall {
  tarno_lib::testing::FakeApp app;
  std::shared_ptr<Answered> answered = std::make_shared<Answered>();
  Invoke call;
  explicit KitCall(nlohmann::json args) : call(make_call(app, "kit_cmd", std::move(args), answered)) {}
};

TEST(Reader, FirstFailureWinsAndLaterReadsDoNothing) {
  KitCall k(nlohmann::json{{"a", "not a number"}, {"b", "also wrong"}});
  Reader in(k.call);
  EXPECT_EQ(in.number("a"), 0.0);
  EXPECT_EQ(in.flag("b"), false);
  in.refuse("not this one");
  ASSERT_TRUE(in.failed());
  EXPECT_EQ(in.error(), "invalid args `a` for command `kit_cmd`: invalid type: string \"not a number\", expected f64");
  EXPECT_TRUE(in.answer_failure());
  EXPECT_EQ(k.answered->error(), in.error());
}

TEST(Reader, StatesComeFromTheApplication) {
  KitCall k(nlohmann::json::object());
  Reader in(k.call);
  EXPECT_FALSE(in.state<BorderState>("border"));
  EXPECT_EQ(in.error(),
            "state not managed for field `border` on command `kit_cmd`. You must call `.manage()` before using this "
            "command");
  k.app.state().manage(std::make_shared<BorderState>());
  Reader again(k.call);
  EXPECT_TRUE(again.state<BorderState>("border"));
  EXPECT_FALSE(again.failed());
}

TEST(Reader, OptionalReadersTakeNullAsAbsent) {
  KitCall k(nlohmann::json{{"n", nullptr}, {"f", true}, {"i", 60}});
  Reader in(k.call);
  EXPECT_FALSE(in.optional_number("n"));
  EXPECT_FALSE(in.optional_text("absent"));
  EXPECT_EQ(in.optional_flag("f"), true);
  EXPECT_EQ(in.optional_integer("i"), 60u);
  EXPECT_FALSE(in.failed());
}

TEST(Reader, SourceNamesAMicOrTheSystem) {
  struct Case {
    nlohmann::json value;
    std::optional<mirel_project::AudioSource> source;
    const char* error;
  };
  const Case cases[] = {
      {"mic", mirel_project::AudioSource::mic, ""},
      {"system", mirel_project::AudioSource::system, ""},
      {{{"system", nullptr}}, mirel_project::AudioSource::system, ""},
      {"camera", std::nullopt, "unknown variant `camera`, expected `mic` or `system`"},
      {{{"mic", 1}}, std::nullopt, "invalid type: map, expected enum AudioSource"},
      {1, std::nullopt, "invalid type: integer `1`, expected enum AudioSource"},
  };
  for (const Case& c : cases) {
    KitCall k(nlohmann::json{{"kind", c.value}});
    Reader in(k.call);
    auto source = in.source("kind");
    if (c.source) {
      EXPECT_FALSE(in.failed()) << c.value;
      EXPECT_EQ(source, *c.source) << c.value;
    } else {
      EXPECT_EQ(in.error(), std::string("invalid args `kind` for command `kit_cmd`: ") + c.error) << c.value;
    }
  }
}

TEST(Guard, AnswersTheSlotStateAfterTheReads) {
  KitCall k(nlohmann::json::object());
  auto engine = std::make_shared<Engine>();
  k.app.state().manage(engine);
  {
    Reader in(k.call);
    EXPECT_FALSE(in.guard(in.engine()));
    EXPECT_EQ(k.answered->error(), "engine-starting");
  }
  {
    KitCall bad(nlohmann::json::object());
    bad.app.state().manage(engine);
    Reader in(bad.call);
    auto e = in.engine();
    in.flag("on");
    EXPECT_FALSE(in.guard(e));
    EXPECT_EQ(bad.answered->error(),
              "invalid args `on` for command `kit_cmd`: command kit_cmd missing required key on");
  }
  engine->fill(std::string("preview server: address in use"));
  EXPECT_EQ(engine_guard(k.call).error(), "engine failed to start: preview server: address in use");
  KitCall none(nlohmann::json::object());
  EXPECT_EQ(engine_guard(none.call).error(),
            "state not managed for field `engine` on command `kit_cmd`. You must call `.manage()` before using this "
            "command");
}

TEST(Answer, KindsOfAnswer) {
  KitCall a(nlohmann::json::object()), b(nlohmann::json::object()), c(nlohmann::json::object()),
      d(nlohmann::json::object());
  answer(a.call, mirel_platform::Status{});
  EXPECT_EQ(a.answered->text(), "null");
  answer(b.call, mirel_platform::Result<mirel_desktop::JsonText>(mirel_desktop::JsonText{R"({"z":1,"a":0})"}));
  EXPECT_EQ(b.answered->text(), R"({"z":1,"a":0})");
  answer(c.call, mirel_platform::Result<std::vector<uint8_t>>(std::vector<uint8_t>{0xff, 0xd8}));
  EXPECT_EQ(c.answered->bytes(), (std::vector<uint8_t>{0xff, 0xd8}));
  answer(d.call, mirel_platform::Result<uint32_t>(mirel_platform::fail_text("#no-recording")));
  EXPECT_EQ(d.answered->error(), "#no-recording");
}

}  // namespace
}  // namespace tarno_lib::commands
