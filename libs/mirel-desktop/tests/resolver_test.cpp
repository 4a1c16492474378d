#include "mirel_desktop/answer.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace mirel_desktop {
namespace {

TEST(Resolver, AnswersExactlyOnceAcrossCopiesAndThreads) {
  std::atomic<int> answers{0};
  Resolver resolver([&](Answer) { ++answers; });
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([copy = resolver, i]() mutable {
      if (i % 2) {
        copy.reject("late");
      } else {
        copy.resolve(i);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(answers.load(), 1);
  EXPECT_TRUE(resolver.answered());
}

TEST(Resolver, CarriesJsonBytesOrErrorText) {
  Answer got;
  Resolver bytes([&](Answer a) { got = std::move(a); });
  bytes.resolve_bytes({1, 2, 3});
  ASSERT_TRUE(std::holds_alternative<std::vector<uint8_t>>(got));
  EXPECT_EQ(std::get<std::vector<uint8_t>>(got).size(), 3u);
  Resolver error([&](Answer a) { got = std::move(a); });
  error.reject("engine-starting");
  ASSERT_TRUE(std::holds_alternative<ErrorText>(got));
  EXPECT_EQ(std::get<ErrorText>(got).text, "engine-starting");
  EXPECT_FALSE(Resolver().answered());
}

// Work that held the call and ended without answering (it threw on a worker thread, the task was
// dropped) still answers the page: with the text set for it, once the last copy goes.
TEST(Resolver, ACallDroppedUnansweredIsAnsweredWithItsFailureText) {
  std::vector<Answer> got;
  {
    Resolver resolver([&](Answer a) { got.push_back(std::move(a)); });
    resolver.answer_if_dropped("command x failed: the task ended abnormally");
    std::thread([held = resolver] { (void)held; }).join();
    EXPECT_TRUE(got.empty());
  }
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(std::get<ErrorText>(got[0]).text, "command x failed: the task ended abnormally");
  {
    Resolver answered([&](Answer a) { got.push_back(std::move(a)); });
    answered.answer_if_dropped("unused");
    answered.resolve(nullptr);
    Resolver silent([&](Answer a) { got.push_back(std::move(a)); });
  }
  EXPECT_EQ(got.size(), 2u);  // the answered call once, the call without a failure text never
}

}  // namespace
}  // namespace mirel_desktop

namespace mirel_desktop {
namespace {

TEST(ReplyText, KeepsTheKeyOrderOfTheAnswer) {
  EXPECT_EQ(reply_text(nlohmann::ordered_json{{"port", 5}, {"token", "ab"}}),
            R"({"k":"j","v":{"port":5,"token":"ab"}})");
  EXPECT_EQ(reply_text(JsonText{R"({"z":1,"a":2})"}), R"({"k":"j","v":{"z":1,"a":2}})");
  EXPECT_EQ(reply_text(std::vector<uint8_t>{1, 2, 3}), R"({"k":"b","v":"AQID"})");
  EXPECT_EQ(reply_text(nlohmann::ordered_json(nullptr)), R"({"k":"j","v":null})");
}

}  // namespace
}  // namespace mirel_desktop
