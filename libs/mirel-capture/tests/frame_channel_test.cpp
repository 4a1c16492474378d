#include "mirel_capture/frame_channel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "mirel_capture/screen_capture.h"
#include "mirel_testing/log_capture.h"

namespace mirel_capture {
namespace {

using mirel_testing::LogCapture;
using ::testing::ElementsAre;

CapturedFrame frame_with(uint8_t value) { return CapturedFrame{{value, value, value, 255}, value, 1, 1}; }

TEST(FrameChannel, NeverDrainingConsumerDropsFromTheNinthFrameAndWarnsAt1And60And120) {
  LogCapture::get().clear();
  FrameChannel channel = make_frame_channel();
  DeliveryCounts counts;
  for (int i = 0; i < 128; ++i) {
    ASSERT_TRUE(deliver_frame(frame_with(static_cast<uint8_t>(i)), channel.sender, counts, "mirel_capture::dxgi"));
  }
  EXPECT_EQ(channel.receiver.queued(), 8u);
  EXPECT_EQ(counts.sent.load(), 8u);
  EXPECT_EQ(counts.dropped.load(), 120u);
  // The queued frames are the first eight, in order.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(channel.receiver.try_recv()->timestamp, i);
  std::vector<std::string> warnings;
  for (const auto& e : LogCapture::get().events()) {
    if (e.target == "mirel_capture::dxgi" && e.level == mirel_platform::log::Level::Warn) {
      warnings.push_back(e.message);
    }
  }
  EXPECT_THAT(warnings, ElementsAre("frame drain can't keep up, dropped 1 frame(s) so far",
                                    "frame drain can't keep up, dropped 60 frame(s) so far",
                                    "frame drain can't keep up, dropped 120 frame(s) so far"));
}

// A consumer that falls behind on a still screen: the unchanged entries stop at half the channel and
// go uncounted, so the change that comes next still has its places.
TEST(FrameChannel, UnchangedEntriesLeaveRoomForTheChangesAfterThem) {
  LogCapture::get().clear();
  FrameChannel channel = make_frame_channel();
  DeliveryCounts counts;
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(deliver_frame(CapturedFrame::unchanged_at(i, 1, 1), channel.sender, counts, "mirel_capture::dxgi"));
  }
  EXPECT_EQ(channel.receiver.queued(), 4u);
  EXPECT_EQ(counts.dropped.load(), 0u);
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(deliver_frame(frame_with(uint8_t(100 + i)), channel.sender, counts, "mirel_capture::dxgi"));
  }
  EXPECT_EQ(channel.receiver.queued(), 8u);
  EXPECT_EQ(counts.sent.load(), 8u);
  EXPECT_EQ(counts.dropped.load(), 1u);
  for (int64_t t : {0, 1, 2, 3, 100, 101, 102, 103}) EXPECT_EQ(channel.receiver.try_recv()->timestamp, t);
}

TEST(FrameChannel, GoneReceiverEndsTheCaptureWithoutCountingDrops) {
  FrameChannel channel = make_frame_channel();
  DeliveryCounts counts;
  channel.receiver = FrameReceiver();
  EXPECT_FALSE(deliver_frame(frame_with(1), channel.sender, counts, "mirel_capture::capture"));
  EXPECT_EQ(counts.dropped.load(), 0u);
}

TEST(FrameChannel, ReceiveWithTimeoutTellsTimeoutFromClosedAndKeepsQueuedFramesAfterClose) {
  FrameChannel channel = make_frame_channel();
  auto empty = channel.receiver.recv_timeout(10);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error(), "timed out waiting on channel");

  CapturedFrame frame = frame_with(7);
  ASSERT_EQ(channel.sender.try_send(frame), SendResult::Sent);
  channel.sender = FrameSender();
  EXPECT_FALSE(channel.receiver.is_closed());
  auto got = channel.receiver.recv_timeout(10);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->timestamp, 7);
  EXPECT_TRUE(channel.receiver.is_closed());
  auto closed = channel.receiver.recv_timeout(1000);
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error(), "channel is empty and sending half is closed");
}

TEST(FrameChannel, WaitingReceiverWakesOnFrameFromAnotherThread) {
  FrameChannel channel = make_frame_channel();
  std::thread producer([sender = std::move(channel.sender)]() mutable {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    CapturedFrame frame = frame_with(3);
    sender.try_send(frame);
  });
  auto got = channel.receiver.recv_timeout(5000);
  producer.join();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->timestamp, 3);
}

}  // namespace
}  // namespace mirel_capture
