#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "mirel_preview/latest_frame_slot.h"
#include "mirel_preview/preview_frame.h"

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

TEST(LatestFrameSlot, BuffersNobodyHoldsAreReusedWithAFreshTrailer) {
  auto slot = FramePublisher::new_slot();
  auto sub = slot.subscribe();
  auto first = slot.frame_buffer(640, 360, 7);
  const uint8_t* first_data = first.data();
  slot.publish(std::move(first));
  FrameBuffer held = sub.take_newest();  // a send in flight keeps the buffer
  slot.publish(slot.frame_buffer(2, 1, 0));
  EXPECT_NE(slot.frame_buffer(640, 360, 0).data(), first_data);

  held.reset();
  EXPECT_NE(slot.frame_buffer(2, 1, 0).data(), first_data) << "a small picture does not take a large buffer";
  auto again = slot.frame_buffer(600, 360, 2'500'000'000ull);
  EXPECT_EQ(again.data(), first_data);
  const auto view = read_preview_frame(again);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->width, 600u);
  EXPECT_EQ(view->height, 360u);
  EXPECT_EQ(view->time_ns, 2'500'000'000ull);
}

TEST(LatestFrameSlot, WaitTimesOutWithoutAPublish) {
  auto slot = FramePublisher::new_slot();
  auto sub = slot.subscribe();
  EXPECT_EQ(sub.wait(20ms), Change::none);
}

}  // namespace
}  // namespace mirel_preview
