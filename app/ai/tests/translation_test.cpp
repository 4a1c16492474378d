#include "tarno_lib/ai/translation.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "mock_chat_server.h"
#include "tarno_lib/edits/edit_frame.h"
#include "tarno_lib/engine/testing/test_engine.h"

namespace tarno_lib::ai {
namespace {

using mirel_project::Caption;
using mirel_project::Project;
using testing::Answer;
using testing::chat_reply;
using testing::MockChatServer;
using testing::Request;

Caption caption(uint32_t id, std::string text, double start, double end,
                std::optional<std::string> translation = std::nullopt) {
  Caption c;
  c.id = id;
  c.text = std::move(text);
  c.range.start = start;
  c.range.end = end;
  c.translation = std::move(translation);
  return c;
}

Project project_with(size_t count) {
  Project p;
  p.source.duration = static_cast<double>(count) + 1;
  for (uint32_t i = 1; i <= count; ++i) p.captions.push_back(caption(i, "line " + std::to_string(i), i - 1, i));
  return p;
}

// The caption ids of a batch prompt's numbered lines.
std::vector<uint32_t> prompt_ids(const Request& r) {
  const std::string user = nlohmann::json::parse(r.body)["messages"][1]["content"];
  std::vector<uint32_t> ids;
  for (size_t at = user.find("\n["); at != std::string::npos; at = user.find("\n[", at + 1))
    ids.push_back(static_cast<uint32_t>(std::stoul(user.substr(at + 2))));
  return ids;
}

// Answers every id of the batch with "T<id>".
Answer echo_translations(const Request& r) {
  nlohmann::json out = nlohmann::json::array();
  for (uint32_t id : prompt_ids(r)) out.push_back({{"id", id}, {"text", " T" + std::to_string(id) + " "}});
  return chat_reply("Sure:\n" + out.dump());
}

std::vector<std::optional<std::string>> translations(EngineCore& core) {
  return *edits::read_project(core, [](const Project& p) {
    std::vector<std::optional<std::string>> out;
    for (const auto& c : p.captions) out.push_back(c.translation);
    return out;
  });
}

AiConfig config_for(const MockChatServer& server) { return AiConfig{server.base_url(), "k", "m"}; }

TEST(TranscriptLines, KeepsEveryCaptionWithTextTrimmedWithItsSourceTimes) {
  auto core = tarno_lib::testing::test_engine();
  EXPECT_EQ(transcript_lines(*core).error(), "#no-recording");
  Project p;
  p.cuts = {{0.0, 5.0}};
  p.captions = {caption(4, "  Hello \n", 1, 2), caption(5, " \t", 2, 3), caption(6, "in the cut", 0.5, 1)};
  const uint64_t generation = tarno_lib::testing::open_take(*core, p);
  auto lines = transcript_lines(*core);
  ASSERT_TRUE(lines);
  EXPECT_EQ(lines->generation, generation);
  EXPECT_EQ(lines->value, (std::vector<TranscriptEntry>{{1, 2, 4, "Hello"}, {0.5, 1, 6, "in the cut"}}));
  EXPECT_TRUE(transcript_lines(Project{}).empty());
}

TEST(Translation, PromptNamesTheLanguageAndNumbersTheLinesUnescaped) {
  const std::pair<const char*, const char*> languages[] = {
      {"auto", "English"}, {"", "English"}, {"   ", "English"}, {" Spanish ", "Spanish"}, {"Auto", "Auto"}};
  for (const auto& [target, language] : languages) EXPECT_EQ(translation_language(target), language) << target;
  const TranscriptEntry batch[] = {{0, 1, 7, "a < b & \"c\""}, {1, 2, 9, "next"}};
  EXPECT_EQ(translation_prompt("German", batch),
            "Translate each line into German. Keep the meaning, keep it short enough to read as a subtitle.\n"
            "Reply ONLY with a JSON array of objects [{\"id\":number,\"text\":\"...\"},...] using the same ids.\n\n"
            "[7] a < b & \"c\"\n[9] next\n");
}

TEST(Translation, ReadsOnlyAnArrayOfIdAndTextRecords) {
  using Trs = std::vector<Tr>;
  const std::pair<const char*, mirel_platform::Result<Trs>> cases[] = {
      {"Here it is.\n[{\"id\":1,\"text\":\"uno\",\"note\":0}]", Trs{{1, "uno"}}},
      {"```json\n[[2,\"dos\"],{\"id\":4294967295,\"text\":\"\"}]\n```", Trs{{2, "dos"}, {4294967295u, ""}}},
      {"[]", Trs{}},
      {R"({"translations":[{"id":1,"text":"x"}]})", std::unexpected(kBadResponse)},
      {R"([{"id":"1","text":"x"}])", std::unexpected(kBadResponse)},
      {R"([{"id":1.5,"text":"x"}])", std::unexpected(kBadResponse)},
      {R"([{"id":-1,"text":"x"}])", std::unexpected(kBadResponse)},
      {R"([{"id":4294967296,"text":"x"}])", std::unexpected(kBadResponse)},
      {R"([{"id":1}])", std::unexpected(kBadResponse)},
      {R"([{"id":1,"text":5}])", std::unexpected(kBadResponse)},
      {R"([[1,"x",3]])", std::unexpected(kBadResponse)},
      {"no json", std::unexpected(kBadResponse)},
  };
  for (const auto& [answer, expected] : cases) EXPECT_EQ(read_translations(answer), expected) << answer;
}

TEST(Translation, SixtyOneCaptionsGoInBatchesOf30_30_1AndApplyInOneUndoStep) {
  auto core = tarno_lib::testing::test_engine();
  Project p = project_with(61);
  p.captions[0].translation = "earlier";
  tarno_lib::testing::open_take(*core, p);
  MockChatServer server(echo_translations);

  auto written = translate_captions(*core, config_for(server), " Spanish ");
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(*written, 61u);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(prompt_ids(requests[0]).size(), 30u);
  EXPECT_EQ(prompt_ids(requests[1]).front(), 31u);
  EXPECT_EQ(prompt_ids(requests[2]), std::vector<uint32_t>{61});
  const auto body = nlohmann::json::parse(requests[0].body);
  EXPECT_EQ(body["max_tokens"], 3000);
  EXPECT_EQ(body["messages"][0]["content"], "You are a subtitle translator. You reply with JSON only, no prose.");
  EXPECT_TRUE(body["messages"][1]["content"].get<std::string>().starts_with("Translate each line into Spanish."));

  const auto after = translations(*core);
  EXPECT_EQ(after.front(), "T1");
  EXPECT_EQ(after.back(), "T61");
  ASSERT_TRUE(edits::undo(*core));
  EXPECT_EQ(translations(*core).front(), "earlier");
  EXPECT_EQ(translations(*core).back(), std::nullopt);
  EXPECT_FALSE(edits::undo(*core));
}

TEST(Translation, AFailedSecondBatchChangesNothing) {
  auto core = tarno_lib::testing::test_engine();
  tarno_lib::testing::open_take(*core, project_with(61));
  int seen = 0;
  MockChatServer server(
      [&](const Request& r) { return ++seen == 2 ? Answer{.status = 500, .body = "down"} : echo_translations(r); });
  EXPECT_EQ(translate_captions(*core, config_for(server), "fr").error(), kRequestFailed);
  EXPECT_EQ(server.requests().size(), 2u);
  for (const auto& t : translations(*core)) EXPECT_EQ(t, std::nullopt);
  EXPECT_FALSE(edits::undo(*core));
}

TEST(Translation, WritesByIdSkippingBlankAndUnknownAndCountsRepeats) {
  auto core = tarno_lib::testing::test_engine();
  Project p = project_with(3);
  p.captions[2].translation = "kept";
  p.captions.push_back(caption(2, "same id again", 3, 4));
  tarno_lib::testing::open_take(*core, p);
  MockChatServer server([](const Request&) {
    return chat_reply(R"([{"id":1,"text":"a"},{"id":2,"text":"  "},{"id":99,"text":"x"},{"id":2,"text":"b"},)"
                      R"({"id":2,"text":"c"}])");
  });
  EXPECT_EQ(translate_captions(*core, config_for(server), "").value(), 3u);
  EXPECT_EQ(translations(*core), (std::vector<std::optional<std::string>>{"a", "c", "kept", std::nullopt}));
}

TEST(Translation, EmptyAnswersStillMakeAnUndoStepAndBlankCaptionsMakeNoRequest) {
  auto core = tarno_lib::testing::test_engine();
  Project blank;
  blank.captions = {caption(1, "  ", 0, 1)};
  tarno_lib::testing::open_take(*core, blank);
  MockChatServer server([](const Request&) { return chat_reply("[]"); });
  EXPECT_EQ(translate_captions(*core, config_for(server), "").error(), kNoCaptions);
  EXPECT_TRUE(server.requests().empty());

  tarno_lib::testing::open_take(*core, project_with(2));
  EXPECT_EQ(translate_captions(*core, config_for(server), "").value(), 0u);
  EXPECT_TRUE(edits::undo(*core));
}

TEST(Translation, AnswersGoOnlyIntoTheTakeTheyStartedOn) {
  auto core = tarno_lib::testing::test_engine();
  tarno_lib::testing::open_take(*core, project_with(2));
  MockChatServer server([&](const Request& r) {
    tarno_lib::testing::open_take(*core, project_with(2));  // another take opens meanwhile
    return echo_translations(r);
  });
  EXPECT_EQ(translate_captions(*core, config_for(server), "").error(), "#no-recording");
  EXPECT_EQ(translations(*core), (std::vector<std::optional<std::string>>{std::nullopt, std::nullopt}));
  EXPECT_FALSE(edits::undo(*core));
}

}  // namespace
}  // namespace tarno_lib::ai
