#include "mirel_preview/latest_frame_slot.h"

#include "mirel_preview/preview_frame.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <shared_mutex>

namespace mirel_preview {

struct SlotState {
  std::atomic<uint32_t> subscriptions{0};
  std::atomic<uint32_t> publishers{0};

  // Guards frame, version and closed; a leaf: nothing else is locked while it is held.
  mutable std::shared_mutex lock;
  FrameBuffer frame;
  uint64_t version = 0;
  bool closed = false;

  // Blocking waiters sleep on this; it is paired with its own mutex so a publish wakes them without
  // holding the frame lock.
  std::mutex wait_mutex;
  std::condition_variable wait_cv;

  // The change callbacks of the subscriptions that asked for one.
  std::mutex wakers_mutex;
  std::map<uint64_t, std::function<void()>> wakers;
  uint64_t next_waker = 1;

  // Released message buffers kept for reuse, at most kPoolBytes in all.
  static constexpr size_t kPoolBytes = 32u << 20;
  std::mutex pool_mutex;
  std::vector<std::vector<uint8_t>> pool;
  size_t pool_bytes = 0;

  void recycle(std::vector<uint8_t>&& buffer) {
    std::lock_guard guard(pool_mutex);
    if (pool_bytes + buffer.capacity() > kPoolBytes) return;
    pool_bytes += buffer.capacity();
    pool.push_back(std::move(buffer));
  }

  std::vector<uint8_t> reuse(size_t bytes) {
    std::lock_guard guard(pool_mutex);
    // The smallest that fits, and none more than twice the size: a small picture must not keep a
    // large buffer alive.
    auto best = pool.end();
    for (auto it = pool.begin(); it != pool.end(); ++it) {
      if (it->capacity() < bytes || it->capacity() / 2 > bytes) continue;
      if (best == pool.end() || it->capacity() < best->capacity()) best = it;
    }
    if (best == pool.end()) return {};
    std::vector<uint8_t> buffer = std::move(*best);
    pool.erase(best);
    pool_bytes -= buffer.capacity();
    return buffer;
  }

  void wake_all() {
    { std::lock_guard guard(wait_mutex); }
    wait_cv.notify_all();
    std::lock_guard guard(wakers_mutex);
    for (auto& [id, waker] : wakers) waker();
  }
};

FramePublisher::FramePublisher(std::shared_ptr<SlotState> state) : m_state(std::move(state)) {
  m_state->publishers.fetch_add(1, std::memory_order_relaxed);
}

FramePublisher FramePublisher::new_slot() { return FramePublisher(std::make_shared<SlotState>()); }

FramePublisher::FramePublisher(const FramePublisher& other) : m_state(other.m_state) {
  if (m_state) m_state->publishers.fetch_add(1, std::memory_order_relaxed);
}

FramePublisher& FramePublisher::operator=(const FramePublisher& other) {
  if (this != &other) {
    FramePublisher copy(other);
    *this = std::move(copy);
  }
  return *this;
}

FramePublisher::FramePublisher(FramePublisher&& other) noexcept : m_state(std::move(other.m_state)) {}

FramePublisher& FramePublisher::operator=(FramePublisher&& other) noexcept {
  if (this != &other) {
    release();
    m_state = std::move(other.m_state);
  }
  return *this;
}

FramePublisher::~FramePublisher() { release(); }

void FramePublisher::release() {
  if (!m_state) return;
  if (m_state->publishers.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    {
      std::unique_lock guard(m_state->lock);
      m_state->closed = true;
    }
    m_state->wake_all();
  }
  m_state.reset();
}

void FramePublisher::publish(std::vector<uint8_t> frame) const {
  if (!m_state || m_state->subscriptions.load(std::memory_order_acquire) == 0) return;
  // The buffer goes back to the pool once the slot and every send have let go of it.
  std::weak_ptr<SlotState> owner = m_state;
  FrameBuffer replaced(new std::vector<uint8_t>(std::move(frame)), [owner](const std::vector<uint8_t>* done) {
    auto* buffer = const_cast<std::vector<uint8_t>*>(done);
    if (auto state = owner.lock()) state->recycle(std::move(*buffer));
    delete buffer;
  });
  {
    std::unique_lock guard(m_state->lock);
    m_state->frame.swap(replaced);
    ++m_state->version;
  }
  m_state->wake_all();
  // The replaced frame is released here, after the lock, unless a send still holds it.
}

std::vector<uint8_t> FramePublisher::frame_buffer(uint32_t width, uint32_t height, uint64_t time_ns) const {
  const size_t bytes = size_t{width} * height * 4 + kTrailerBytes;
  std::vector<uint8_t> buffer = m_state ? m_state->reuse(bytes) : std::vector<uint8_t>{};
  buffer.resize(bytes);
  write_trailer(buffer, width, height, time_ns);
  return buffer;
}

void FramePublisher::release_spare_buffers() const {
  if (!m_state) return;
  std::vector<std::vector<uint8_t>> freed;
  std::lock_guard guard(m_state->pool_mutex);
  freed.swap(m_state->pool);
  m_state->pool_bytes = 0;
}

FrameSubscription FramePublisher::subscribe(std::function<void()> on_change) const {
  uint64_t seen = 0;
  uint64_t waker_id = 0;
  if (on_change) {
    std::lock_guard guard(m_state->wakers_mutex);
    waker_id = m_state->next_waker++;
    m_state->wakers.emplace(waker_id, std::move(on_change));
  }
  {
    std::shared_lock guard(m_state->lock);
    seen = m_state->version;
    m_state->subscriptions.fetch_add(1, std::memory_order_acq_rel);
  }
  return FrameSubscription(m_state, seen, waker_id);
}

uint32_t FramePublisher::subscription_count() const {
  return m_state ? m_state->subscriptions.load(std::memory_order_acquire) : 0;
}

uint64_t FramePublisher::version() const {
  if (!m_state) return 0;
  std::shared_lock guard(m_state->lock);
  return m_state->version;
}

FrameSubscription::FrameSubscription(std::shared_ptr<SlotState> state, uint64_t seen, uint64_t waker_id)
    : m_state(std::move(state)), m_seen(seen), m_waker_id(waker_id) {}

FrameSubscription::FrameSubscription(FrameSubscription&& other) noexcept
    : m_state(std::move(other.m_state)), m_seen(other.m_seen), m_waker_id(other.m_waker_id) {}

FrameSubscription& FrameSubscription::operator=(FrameSubscription&& other) noexcept {
  if (this != &other) {
    release();
    m_state = std::move(other.m_state);
    m_seen = other.m_seen;
    m_waker_id = other.m_waker_id;
  }
  return *this;
}

FrameSubscription::~FrameSubscription() { release(); }

void FrameSubscription::release() {
  if (!m_state) return;
  if (m_waker_id != 0) {
    std::lock_guard guard(m_state->wakers_mutex);
    m_state->wakers.erase(m_waker_id);
  }
  m_state->subscriptions.fetch_sub(1, std::memory_order_acq_rel);
  m_state.reset();
}

FrameSubscription::Change FrameSubscription::poll() {
  if (!m_state) return Change::closed;
  std::shared_lock guard(m_state->lock);
  if (m_state->version != m_seen) {
    m_seen = m_state->version;
    return Change::changed;
  }
  return m_state->closed ? Change::closed : Change::none;
}

FrameSubscription::Change FrameSubscription::wait(std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  std::unique_lock guard(m_state->wait_mutex);
  for (;;) {
    if (Change change = poll(); change != Change::none) return change;
    if (m_state->wait_cv.wait_until(guard, until) == std::cv_status::timeout) return poll();
  }
}

FrameBuffer FrameSubscription::take_newest() {
  if (!m_state) return nullptr;
  std::shared_lock guard(m_state->lock);
  m_seen = m_state->version;
  return m_state->frame;
}

}  // namespace mirel_preview
