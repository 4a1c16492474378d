#include "tarno_lib/engine/locks.h"

#include <gtest/gtest.h>

#include <vector>

#include "mirel_platform/thread.h"

namespace tarno_lib {
namespace {

using R = LockRank;

TEST(LockOrder, OnlyHigherRanksNest) {
  struct Case {
    std::vector<LockRank> held;
    LockRank next;
    bool allowed;
  };
  const Case cases[] = {
      {{}, R::recording, true},
      {{R::recording}, R::setting, true},
      {{R::recording}, R::take, true},
      {{R::recording, R::camera}, R::camera_preview, true},
      {{R::camera, R::camera_preview}, R::setting, true},
      {{R::take}, R::backdrop, true},
      {{R::setting}, R::setting, false},  // two settings never together
      {{R::take}, R::take, false},
      {{R::take}, R::recording, false},  // recording is never taken under another lock
      {{R::camera_preview}, R::camera, false},
      {{R::setting}, R::take, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lock_order_allows(c.held, c.next), c.allowed)
        << lock_rank_name(c.next) << " after " << c.held.size() << " held";
  }
}

TEST(LockOrder, ABrokenOrderIsFatalWhereChecked) {
  if (!lock_order_checked()) GTEST_SKIP() << "this build does not check the lock order";
  Locked<int> take(R::take, 1), setting(R::setting, 2), other(R::setting, 3);
  Locked<int> recording(R::recording);
  {
    auto outer = take.lock();
    EXPECT_EQ(setting.get(), 2);  // allowed, and released again
    EXPECT_EQ(other.get(), 3);
    try {
      recording.set(1);
      FAIL() << "expected a fatal error";
    } catch (const mirel_platform::PanicError& error) {
      EXPECT_STREQ(error.what(), "engine lock order: recording taken while holding take_state");
    }
  }
  auto held = setting.lock();
  EXPECT_THROW(other.set(4), mirel_platform::PanicError);
}

TEST(LockOrder, LocksReleasedOutOfOrderAreForgotten) {
  EngineMutex recording(R::recording), take(R::take), setting(R::setting);
  recording.lock();
  take.lock();
  recording.unlock();
  take.unlock();
  recording.lock();  // nothing is held any more
  setting.lock();
  setting.unlock();
  recording.unlock();
}

}  // namespace
}  // namespace tarno_lib
