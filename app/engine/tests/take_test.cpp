#include "tarno_lib/engine/take.h"

#include <gtest/gtest.h>

namespace tarno_lib {
namespace {

Take take_of(double duration) {
  Take take;
  take.project.source.duration = duration;
  return take;
}

TEST(TakeState, EveryInstallGivesANewGeneration) {
  TakeState state;
  const uint64_t none = state.generation();
  const uint64_t first = state.install(take_of(5));
  EXPECT_NE(first, none);
  EXPECT_EQ(state.generation(), first);
  const uint64_t again = state.install(take_of(5));  // the same content is still another take
  EXPECT_NE(again, first);
  const uint64_t closed = state.install(std::nullopt);
  EXPECT_NE(closed, again);
  EXPECT_FALSE(state.has_take());
}

TEST(TakeState, LongWorkWritesBackOnlyOntoItsOwnTake) {
  TakeState state;
  state.install(take_of(5));
  auto copied = state.copy([](const Take& t) { return t.project.source.duration; });
  ASSERT_TRUE(copied);
  EXPECT_EQ(copied->value, 5);

  auto written = state.write_back(copied->generation, [](Take& t) { t.project.source.duration = 6; });
  EXPECT_TRUE(written);
  EXPECT_EQ(state.lock().take()->project.source.duration, 6);

  state.install(take_of(9));  // another take arrives while the work runs
  auto late = state.write_back(copied->generation, [](Take& t) -> mirel_platform::Result<int> {
    t.project.source.duration = 0;
    return 1;
  });
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error(), "#no-recording");
  EXPECT_EQ(state.lock().take()->project.source.duration, 9);

  state.install(std::nullopt);
  EXPECT_EQ(state.copy([](const Take&) { return 0; }).error(), "#no-recording");
}

}  // namespace
}  // namespace tarno_lib
