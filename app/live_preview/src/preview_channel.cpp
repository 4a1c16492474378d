#include <condition_variable>
#include <mutex>

#include "tarno_lib/live_preview/live_preview.h"

namespace tarno_lib::live_preview {

struct PreviewChannelState {
  std::mutex mutex;
  std::condition_variable ready;
  std::optional<PreviewCopy> slot;
  uint32_t senders = 0;
};

PreviewChannel PreviewChannel::make() {
  auto state = std::make_shared<PreviewChannelState>();
  return PreviewChannel{PreviewSender(state), PreviewReceiver(state)};
}

PreviewSender::PreviewSender(std::shared_ptr<PreviewChannelState> state) : m_state(std::move(state)) {
  std::lock_guard guard(m_state->mutex);
  ++m_state->senders;
}

PreviewSender::PreviewSender(const PreviewSender& other) : m_state(other.m_state) {
  if (!m_state) return;
  std::lock_guard guard(m_state->mutex);
  ++m_state->senders;
}

PreviewSender& PreviewSender::operator=(const PreviewSender& other) {
  if (this != &other) *this = PreviewSender(other);
  return *this;
}

PreviewSender& PreviewSender::operator=(PreviewSender&& other) noexcept {
  if (this != &other) {
    release();
    m_state = std::move(other.m_state);
  }
  return *this;
}

PreviewSender::~PreviewSender() { release(); }

void PreviewSender::release() {
  if (!m_state) return;
  {
    std::lock_guard guard(m_state->mutex);
    --m_state->senders;
  }
  m_state->ready.notify_all();
  m_state.reset();
}

void PreviewSender::offer(PreviewCopy copy) const {
  if (!m_state) return;
  {
    std::lock_guard guard(m_state->mutex);
    if (m_state->slot) return;  // the pump has not taken the previous copy: drop this one
    m_state->slot.emplace(std::move(copy));
  }
  m_state->ready.notify_one();
}

PreviewReceiver::Received PreviewReceiver::receive(std::chrono::milliseconds timeout) {
  std::unique_lock guard(m_state->mutex);
  m_state->ready.wait_for(guard, timeout, [&] { return m_state->slot || m_state->senders == 0; });
  if (m_state->slot) {
    Received got{Status::copy, std::move(*m_state->slot)};
    m_state->slot.reset();
    return got;
  }
  return {m_state->senders == 0 ? Status::closed : Status::timeout, {}};
}

PreviewReceiver::Received PreviewReceiver::try_receive() {
  std::lock_guard guard(m_state->mutex);
  if (!m_state->slot) return {Status::timeout, {}};
  Received got{Status::copy, std::move(*m_state->slot)};
  m_state->slot.reset();
  return got;
}

}  // namespace tarno_lib::live_preview
