#pragma once
// The bounded channel that carries captured frames from the capture thread to its consumer. Sends never
// wait: a full channel refuses the frame. The channel closes for the receiver once every sender is gone
// and the queued frames have been taken.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "mirel_capture/captured_frame.h"
#include "mirel_platform/result.h"

namespace mirel_capture {

namespace detail {
struct FrameChannelState;
}

enum class SendResult { Sent, Full, Closed };

struct FrameChannel;
FrameChannel make_frame_channel(size_t capacity);

class FrameSender {
 public:
  FrameSender() = default;
  FrameSender(FrameSender&&) noexcept;
  FrameSender& operator=(FrameSender&&) noexcept;
  FrameSender(const FrameSender&) = delete;
  FrameSender& operator=(const FrameSender&) = delete;
  ~FrameSender();

  // Moves the frame in when there is room with keep_free places to spare; on Full or Closed the frame
  // is left to the caller.
  SendResult try_send(CapturedFrame& frame, size_t keep_free = 0);
  FrameSender clone() const;

 private:
  friend FrameChannel make_frame_channel(size_t capacity);
  explicit FrameSender(std::shared_ptr<detail::FrameChannelState> state);
  std::shared_ptr<detail::FrameChannelState> m_state;
};

class FrameReceiver {
 public:
  FrameReceiver() = default;
  FrameReceiver(FrameReceiver&&) noexcept;
  FrameReceiver& operator=(FrameReceiver&&) noexcept;
  FrameReceiver(const FrameReceiver&) = delete;
  FrameReceiver& operator=(const FrameReceiver&) = delete;
  ~FrameReceiver();

  // The next frame without waiting; none when the channel is empty (closed or not).
  std::optional<CapturedFrame> try_recv();
  // Waits at most timeout_ms. Errors: "timed out waiting on channel", "channel is empty and sending half
  // is closed".
  mirel_platform::Result<CapturedFrame> recv_timeout(int64_t timeout_ms);
  // True once every sender is gone and nothing is queued.
  bool is_closed() const;
  size_t queued() const;

 private:
  friend FrameChannel make_frame_channel(size_t capacity);
  explicit FrameReceiver(std::shared_ptr<detail::FrameChannelState> state);
  std::shared_ptr<detail::FrameChannelState> m_state;
};

struct FrameChannel {
  FrameSender sender;
  FrameReceiver receiver;
};

// What the capture thread handed on and discarded; written by the capture thread only.
struct DeliveryCounts {
  std::atomic<uint64_t> sent{0};
  std::atomic<uint64_t> dropped{0};  // refused by a full channel
};

inline constexpr size_t kFrameChannelCapacity = 8;

FrameChannel make_frame_channel(size_t capacity = kFrameChannelCapacity);

}  // namespace mirel_capture
