// The Engine slot holding a running engine.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "tarno_lib/engine.h"
#include "tarno_lib/engine/testing/test_engine.h"

namespace tarno_lib {
namespace {

TEST(Engine, GuardTextsForEachState) {
  Engine starting;
  EXPECT_EQ(starting.ready().error(), "engine-starting");

  Engine failed;
  EXPECT_TRUE(failed.fill(std::string("preview server: address in use")));
  EXPECT_EQ(failed.ready().error(), "engine failed to start: preview server: address in use");

  Engine ready;
  auto core = testing::test_engine();
  EXPECT_TRUE(ready.fill(core));
  ASSERT_TRUE(ready.ready());
  EXPECT_EQ(ready.ready()->get(), core.get());
  // A second fill is refused and changes nothing.
  EXPECT_FALSE(ready.fill(std::string("late")));
  EXPECT_EQ(ready.ready()->get(), core.get());
}

TEST(Engine, ThreadFillsTheSlotOrLeavesItStarting) {
  auto absent = std::make_shared<Engine>();
  engine_thread(absent, nullptr, nullptr);
  EXPECT_EQ(absent->ready().error(), "engine-starting");

  auto built = std::make_shared<Engine>();
  engine_thread(built, nullptr,
                [](auto) { return Engine::Content(std::shared_ptr<EngineCore>(testing::test_engine())); });
  EXPECT_TRUE(built->ready());

  auto refused = std::make_shared<Engine>();
  engine_thread(refused, nullptr, [](auto) { return Engine::Content(std::string("no GPU")); });
  EXPECT_EQ(refused->ready().error(), "engine failed to start: no GPU");

  // A failure that escapes the factory no longer leaves the slot starting for ever.
  auto crashed = std::make_shared<Engine>();
  engine_thread(crashed, nullptr, [](auto) -> Engine::Content { throw std::runtime_error("OS RNG unavailable"); });
  EXPECT_EQ(crashed->ready().error(), "engine failed to start: the engine thread failed: OS RNG unavailable");
}

}  // namespace
}  // namespace tarno_lib
