#pragma once
// The latest-frame slot: a one-picture mailbox between the publishers (the live preview pump, a seek)
// and the connected pages. A publish replaces the held picture and never waits for a page; a page
// that is slower than the publishers only ever gets the newest picture.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace mirel_preview {

// A published message, shared read-only between the slot and the sends in flight.
using FrameBuffer = std::shared_ptr<const std::vector<uint8_t>>;

struct SlotState;
class FrameSubscription;

// A publisher handle of the slot. The slot closes when the last handle is released; every waiting
// subscription then sees `closed`.
class FramePublisher {
 public:
  // A new slot with an empty frame at version 0, and its first handle.
  static FramePublisher new_slot();

  FramePublisher(const FramePublisher& other);
  FramePublisher& operator=(const FramePublisher& other);
  FramePublisher(FramePublisher&& other) noexcept;
  FramePublisher& operator=(FramePublisher&& other) noexcept;
  ~FramePublisher();

  // Hands the frame to the slot. With no subscription it is dropped and the slot keeps its frame and
  // version; otherwise it replaces the held frame and raises the version. Any thread; never waits.
  void publish(std::vector<uint8_t> frame) const;

  // A message buffer for a `PreviewFrame` of this size, its trailer written and its pixel bytes left
  // as they are: the producer renders every pixel. Buffers of pictures that no send and no slot holds
  // any more come back here, so a producer publishing at 60 pictures a second reuses a few warm
  // buffers instead of mapping and unmapping megabytes each time.
  std::vector<uint8_t> frame_buffer(uint32_t width, uint32_t height, uint64_t time_ns) const;
  // Frees the message buffers kept for reuse; the published frame stays.
  void release_spare_buffers() const;

  // A subscription whose seen version is the current one. on_change, when given, is called after
  // every accepted publish and when the slot closes, on the publishing (or closing) thread and
  // outside the slot's lock; it must not block and must not release a subscription.
  FrameSubscription subscribe(std::function<void()> on_change = {}) const;

  uint32_t subscription_count() const;
  uint64_t version() const;

 private:
  explicit FramePublisher(std::shared_ptr<SlotState> state);
  void release();
  std::shared_ptr<SlotState> m_state;
};

// `publish_frame`: publishes through a handle.
inline void publish_frame(const FramePublisher& slot, std::vector<uint8_t> frame) { slot.publish(std::move(frame)); }

// One page's subscription. Not shared between threads.
class FrameSubscription {
 public:
  enum class Change { none, changed, closed };

  FrameSubscription(FrameSubscription&& other) noexcept;
  FrameSubscription& operator=(FrameSubscription&& other) noexcept;
  FrameSubscription(const FrameSubscription&) = delete;
  FrameSubscription& operator=(const FrameSubscription&) = delete;
  // Lowers the subscription count; on_change is not called any more once this returns.
  ~FrameSubscription();

  // `changed` without waiting: `changed` (and the current version recorded as seen) when the version
  // differs from the seen one; `closed` when the slot is closed and holds nothing unseen.
  Change poll();
  // `changed`, waiting at most timeout; `none` when it ran out.
  Change wait(std::chrono::milliseconds timeout);
  // The newest frame (null while the slot is empty); its version becomes the seen one.
  FrameBuffer take_newest();

  uint64_t seen_version() const { return m_seen; }

 private:
  friend class FramePublisher;
  FrameSubscription(std::shared_ptr<SlotState> state, uint64_t seen, uint64_t waker_id);
  void release();
  std::shared_ptr<SlotState> m_state;
  uint64_t m_seen = 0;
  uint64_t m_waker_id = 0;
};

}  // namespace mirel_preview
