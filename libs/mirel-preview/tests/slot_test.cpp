#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "mirel_preview/latest_frame_slot.h"

namespace mirel_preview {
namespace {

using Change = FrameSubscription::Change;
using namespace std::chrono_literals;

std::vector<uint8_t> bytes(uint8_t v) { return std::vector<uint8_t>(3, v); }

TEST(LatestFrameSlot, PublishWithoutSubscriptionIsDropped) {
  auto slot = FramePublisher::new_slot();
  slot.publish(bytes(1));
  EXPECT_EQ(slot.version(), 0u);
  auto sub = slot.subscribe();
  EXPECT_EQ(sub.poll(), Change::none);
  EXPECT_EQ(sub.take_newest(), nullptr);
}

TEST(LatestFrameSlot, SubscriberSeesOnlyNewestAndNotWhatWasHeldBefore) {
  auto slot = FramePublisher::new_slot();
  auto early = slot.subscribe();
  slot.publish(bytes(1));
  auto late = slot.subscribe();
  EXPECT_EQ(late.poll(), Change::none) << "the picture held at subscription is not for this page";

  slot.publish(bytes(2));
  slot.publish(bytes(3));
  for (auto* sub : {&early, &late}) {
    EXPECT_EQ(sub->poll(), Change::changed);
    EXPECT_EQ(*sub->take_newest(), bytes(3));
    EXPECT_EQ(sub->poll(), Change::none);
  }
  EXPECT_EQ(slot.version(), 3u);
}

TEST(LatestFrameSlot, CountsSubscriptionsAndCallsWakersUntilReleased) {
  auto slot = FramePublisher::new_slot();
  std::atomic<int> wakes{0};
  {
    auto sub = slot.subscribe([&] { ++wakes; });
    EXPECT_EQ(slot.subscription_count(), 1u);
    slot.publish(bytes(1));
    slot.publish({});  // an empty frame still raises the version
    EXPECT_EQ(wakes.load(), 2);
    EXPECT_EQ(sub.poll(), Change::changed);
    EXPECT_TRUE(sub.take_newest()->empty());
  }
  EXPECT_EQ(slot.subscription_count(), 0u);
  slot.publish(bytes(2));
  EXPECT_EQ(wakes.load(), 2);
}

TEST(LatestFrameSlot, ClosesWhenTheLastPublisherGoes) {
  auto slot = std::make_optional(FramePublisher::new_slot());
  auto copy = std::make_optional(*slot);
  auto sub = slot->subscribe();
  std::atomic<bool> woke{false};
  std::thread waiter([&] {
    EXPECT_EQ(sub.wait(10s), Change::changed);
    EXPECT_EQ(sub.wait(10s), Change::closed);
    woke = true;
  });
  copy->publish(bytes(9));
  slot.reset();
  EXPECT_FALSE(woke.load());
  copy.reset();
  waiter.join();
  EXPECT_TRUE(woke.load());
}

TEST(LatestFrameSlot, WaitTimesOutWithoutAPublish) {
  auto slot = FramePublisher::new_slot();
  auto sub = slot.subscribe();
  EXPECT_EQ(sub.wait(20ms), Change::none);
}

}  // namespace
}  // namespace mirel_preview
