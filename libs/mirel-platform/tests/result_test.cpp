// TRY and the scope guard.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mirel_platform/result.h"
#include "mirel_platform/scope_guard.h"
#include "mirel_platform/try.h"

namespace mirel_platform {
namespace {

Result<int> parse_digit(char c) {
  if (c < '0' || c > '9') return fail("not a digit: {}", c);
  return c - '0';
}

Status check_even(int v) {
  if (v % 2 != 0) return fail("odd: {}", v);
  return {};
}

// Two digits, the second even; the first failure ends it with its own text.
Result<int> two_digits(const std::string& text, int& steps) {
  const int first = TRY(parse_digit(text[0]));
  ++steps;
  const int second = TRY(parse_digit(text[1]));
  ++steps;
  TRY(check_even(second));
  ++steps;
  return first * 10 + second;
}

TEST(Try, GivesTheValueOrReturnsTheCauseAsItStands) {
  struct Case {
    const char* text;
    Result<int> answer;
    int steps;
  };
  const Case cases[] = {
      {"42", 42, 3}, {"x2", fail("not a digit: x"), 0}, {"4y", fail("not a digit: y"), 1}, {"43", fail("odd: 3"), 2}};
  for (const Case& c : cases) {
    int steps = 0;
    EXPECT_EQ(two_digits(c.text, steps), c.answer) << c.text;
    EXPECT_EQ(steps, c.steps) << c.text;
  }
}

TEST(Try, MovesTheValueOut) {
  const auto make = [] { return Result<std::vector<int>>(std::vector<int>(1000, 7)); };
  const auto take = [&]() -> Result<size_t> {
    std::vector<int> values = TRY(make());
    return values.size();
  };
  EXPECT_EQ(take(), 1000u);
}

TEST(ScopeGuard, RunsAtTheEndOfItsScopeUnlessDisarmed) {
  int runs = 0;
  {
    ScopeGuard guard([&] { ++runs; });
    EXPECT_EQ(runs, 0);
  }
  EXPECT_EQ(runs, 1);
  {
    ScopeGuard guard([&] { ++runs; });
    guard.disarm();
  }
  EXPECT_EQ(runs, 1);
  // An early return runs it too.
  const auto body = [&](bool leave) -> Status {
    ScopeGuard guard([&] { ++runs; });
    if (leave) return fail_text("left");
    guard.disarm();
    return {};
  };
  EXPECT_FALSE(body(true));
  EXPECT_TRUE(body(false));
  EXPECT_EQ(runs, 2);
}

}  // namespace
}  // namespace mirel_platform
