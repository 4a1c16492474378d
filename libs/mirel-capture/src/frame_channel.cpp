#include "mirel_capture/frame_channel.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace mirel_capture {

namespace detail {
struct FrameChannelState {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<CapturedFrame> queue;
  size_t capacity = 0;
  size_t senders = 0;
  bool receiver_alive = true;
};
}  // namespace detail

using mirel_platform::fail;
using mirel_platform::Result;

FrameChannel make_frame_channel(size_t capacity) {
  auto state = std::make_shared<detail::FrameChannelState>();
  state->capacity = capacity;
  return FrameChannel{FrameSender(state), FrameReceiver(state)};
}

FrameSender::FrameSender(std::shared_ptr<detail::FrameChannelState> state) : m_state(std::move(state)) {
  std::lock_guard lock(m_state->mutex);
  ++m_state->senders;
}

FrameSender::FrameSender(FrameSender&& other) noexcept : m_state(std::move(other.m_state)) {}

FrameSender& FrameSender::operator=(FrameSender&& other) noexcept {
  if (this != &other) {
    FrameSender old(std::move(*this));
    m_state = std::move(other.m_state);
  }
  return *this;
}

FrameSender::~FrameSender() {
  if (!m_state) return;
  {
    std::lock_guard lock(m_state->mutex);
    --m_state->senders;
  }
  m_state->ready.notify_all();
}

FrameSender FrameSender::clone() const { return FrameSender(m_state); }

SendResult FrameSender::try_send(CapturedFrame& frame, size_t keep_free) {
  if (!m_state) return SendResult::Closed;
  {
    std::lock_guard lock(m_state->mutex);
    if (!m_state->receiver_alive) return SendResult::Closed;
    if (m_state->queue.size() + keep_free >= m_state->capacity) return SendResult::Full;
    m_state->queue.push_back(std::move(frame));
  }
  m_state->ready.notify_one();
  return SendResult::Sent;
}

FrameReceiver::FrameReceiver(std::shared_ptr<detail::FrameChannelState> state) : m_state(std::move(state)) {}

FrameReceiver::FrameReceiver(FrameReceiver&& other) noexcept : m_state(std::move(other.m_state)) {}

FrameReceiver& FrameReceiver::operator=(FrameReceiver&& other) noexcept {
  if (this != &other) {
    FrameReceiver old(std::move(*this));
    m_state = std::move(other.m_state);
  }
  return *this;
}

FrameReceiver::~FrameReceiver() {
  if (!m_state) return;
  std::deque<CapturedFrame> dropped;
  std::lock_guard lock(m_state->mutex);
  m_state->receiver_alive = false;
  dropped.swap(m_state->queue);
}

std::optional<CapturedFrame> FrameReceiver::try_recv() {
  if (!m_state) return std::nullopt;
  std::lock_guard lock(m_state->mutex);
  if (m_state->queue.empty()) return std::nullopt;
  CapturedFrame frame = std::move(m_state->queue.front());
  m_state->queue.pop_front();
  return frame;
}

Result<CapturedFrame> FrameReceiver::recv_timeout(int64_t timeout_ms) {
  if (!m_state) return fail("channel is empty and sending half is closed");
  std::unique_lock lock(m_state->mutex);
  const bool got = m_state->ready.wait_for(lock, std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms),
                                           [&] { return !m_state->queue.empty() || m_state->senders == 0; });
  if (!m_state->queue.empty()) {
    CapturedFrame frame = std::move(m_state->queue.front());
    m_state->queue.pop_front();
    return frame;
  }
  if (got) return fail("channel is empty and sending half is closed");
  return fail("timed out waiting on channel");
}

bool FrameReceiver::is_closed() const {
  if (!m_state) return true;
  std::lock_guard lock(m_state->mutex);
  return m_state->senders == 0 && m_state->queue.empty();
}

size_t FrameReceiver::queued() const {
  if (!m_state) return 0;
  std::lock_guard lock(m_state->mutex);
  return m_state->queue.size();
}

}  // namespace mirel_capture
