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

}  // namespace
}  // namespace mirel_desktop
