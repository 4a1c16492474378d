#include "tarno_lib/ai/ai_cuts.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "mock_chat_server.h"
#include "tarno_lib/edits/edit_frame.h"
#include "tarno_lib/engine/testing/test_engine.h"

namespace tarno_lib::ai {
namespace {

using mirel_project::Project;
using mirel_project::Trim;
using testing::Answer;
using testing::chat_reply;
using testing::MockChatServer;
using testing::Request;
using Spans = std::vector<Trim>;

Project take_of(double duration) {
  Project p;
  p.source.duration = duration;
  mirel_project::Caption c;
  c.id = 1;
  c.text = " Hello ";
  c.range.start = 1.5;
  c.range.end = 2.0;
  p.captions.push_back(c);
  c.id = 2;
  c.text = "bye <now> & then";
  c.range.start = 80.0;
  c.range.end = 83.456;
  p.captions.push_back(c);
  return p;
}

TEST(AiCuts, PromptTellsTheTakesDurationAndTheTimedLines) {
  const auto entries = transcript_lines(take_of(90.04));
  EXPECT_EQ(cuts_prompt(entries, 90.04),
            "Transcript of a screen recording, 90.0 seconds total.\n"
            "Each line is one caption cue: [start-end seconds] spoken text.\n\n"
            "[1.50-2.00] Hello\n"
            "[80.00-83.46] bye <now> & then\n"
            "\nIdentify spans to CUT: dead time, long silences, wrong starts, rambling asides.\n"
            "Respond ONLY with JSON: {\"cuts\":[{\"start\":number,\"end\":number},...]} with times in seconds. "
            "Cut at most a third of the take. Never cut the first or last 0.5 seconds. "
            "Return {\"cuts\":[]} when nothing should go.");
}

TEST(AiCuts, ReadsTheCutsRecordInEveryForm) {
  const std::pair<const char*, mirel_platform::Result<Spans>> cases[] = {
      {R"({"cuts":[{"start":1,"end":2.5}]})", Spans{{1, 2.5}}},
      {"Sure! ```json\n{\"cuts\":[{\"end\":4,\"start\":3,\"why\":\"um\"}]}\n```", Spans{{3, 4}}},
      {"Here:\n```json\n{\"cuts\":[{\"end\":4,\"start\":3}]}\n```", Spans{{3, 4}}},
      {"I propose {\"cuts\":[[5,6]]} thanks", Spans{{5, 6}}},
      {R"([[{"start":1,"end":2}]])", Spans{{1, 2}}},
      {R"({"cuts":[]})", Spans{}},
      {"{}", Spans{}},
      {"[]", Spans{}},
      {R"([{"start":1,"end":2}])", std::unexpected(kBadResponse)},
      {R"({"cuts":[{"start":"1","end":2}]})", std::unexpected(kBadResponse)},
      {R"({"cuts":[{"start":1}]})", std::unexpected(kBadResponse)},
      {R"({"cuts":{"start":1,"end":2}})", std::unexpected(kBadResponse)},
      {"nothing to cut", std::unexpected(kBadResponse)},
  };
  for (const auto& [answer, expected] : cases) EXPECT_EQ(read_cuts(answer), expected) << answer;
}

TEST(AiCuts, ProposalsAreClampedOrderedAndCappedAtAThirdOfTheTake) {
  struct Case {
    Spans existing;
    Spans proposed;
    Spans cuts;
  };
  const Case cases[] = {
      {{}, {{5, 3}}, {{3, 5}}},
      {{}, {{-2, 0.2}, {1, 1.25}, {1, 1.5}}, {{1, 1.5}}},
      {{{10, 12}}, {{10.02, 11.98}, {11, 13}}, {{10, 12}, {11, 13}}},
      {{}, {{70, 80}, {-9, -1}}, {}},                                      // outside the take
      {{}, {{0, 30}}, {}},                                                 // half of a 60 s take
      {{}, {{1, 9}, {20, 28}, {40, 48}}, {{1, 9}, {20, 28}}},              // the third would pass 20 s
      {{{0.5, 15}}, {{20, 26}, {30, 34}}, {{0.5, 15}, {30, 34}}},          // existing cuts count
      {{{10, 20}}, {{12, 22}, {15, 25}}, {{10, 20}, {12, 22}, {15, 25}}},  // overlaps counted once
  };
  for (const auto& c : cases) {
    Project p;
    p.source.duration = 60;
    p.cuts = c.existing;
    const size_t added = add_capped_cuts(p, c.proposed);
    EXPECT_EQ(p.cuts, c.cuts);
    EXPECT_EQ(added, c.cuts.size() - c.existing.size());
  }
}

TEST(AiCuts, PlanAddsTheAnswerInOneUndoStepOnItsOwnTake) {
  auto core = tarno_lib::testing::test_engine();
  MockChatServer server([](const Request&) {
    return chat_reply("```json\n{\"cuts\":[{\"start\":20,\"end\":25},{\"start\":40,\"end\":40.1}]}\n```");
  });
  const AiConfig config{server.base_url(), "k", "m"};
  EXPECT_EQ(plan_ai_cuts(*core, config).error(), "#no-recording");
  tarno_lib::testing::open_take(*core, Project{});
  EXPECT_EQ(plan_ai_cuts(*core, config).error(), kNoCaptions);
  EXPECT_TRUE(server.requests().empty());

  tarno_lib::testing::open_take(*core, take_of(90));
  auto plan = plan_ai_cuts(*core, config);
  ASSERT_TRUE(plan) << plan.error();
  EXPECT_EQ(plan->cuts, (Spans{{20, 25}}));
  EXPECT_EQ(plan->added, 1u);
  const auto body = nlohmann::json::parse(server.requests().at(0).body);
  EXPECT_EQ(body["max_tokens"], 1500);
  EXPECT_EQ(body["messages"][0]["content"], "You are a precise video editor. You reply with JSON only, no prose.");
  ASSERT_TRUE(edits::undo(*core));
  EXPECT_TRUE(edits::read_project(*core, [](const Project& p) { return p.cuts; })->empty());

  MockChatServer moving([&](const Request&) {
    tarno_lib::testing::open_take(*core, take_of(90));
    return chat_reply(R"({"cuts":[{"start":20,"end":25}]})");
  });
  EXPECT_EQ(plan_ai_cuts(*core, {moving.base_url(), "k", "m"}).error(), "#no-recording");
  EXPECT_TRUE(edits::read_project(*core, [](const Project& p) { return p.cuts; })->empty());
}

}  // namespace
}  // namespace tarno_lib::ai
