#pragma once
// A queue of at most `capacity` items between two pipeline stages: push waits while it is full, pop
// waits while it is empty, and close wakes both sides for good.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace tarno_lib::exports {

template <typename T>
class BoundedQueue {
 public:
  explicit BoundedQueue(size_t capacity) : m_capacity(capacity) {}

  // False when the queue was closed; the item is dropped then.
  bool push(T item) {
    std::unique_lock lock(m_lock);
    m_not_full.wait(lock, [&] { return m_closed || m_items.size() < m_capacity; });
    if (m_closed) return false;
    m_items.push_back(std::move(item));
    m_not_empty.notify_one();
    return true;
  }

  // None once the queue is closed and empty.
  std::optional<T> pop() {
    std::unique_lock lock(m_lock);
    m_not_empty.wait(lock, [&] { return m_closed || !m_items.empty(); });
    if (m_items.empty()) return std::nullopt;
    T item = std::move(m_items.front());
    m_items.pop_front();
    m_not_full.notify_one();
    return item;
  }

  // Items already queued can still be popped.
  void close() {
    std::lock_guard lock(m_lock);
    m_closed = true;
    m_not_full.notify_all();
    m_not_empty.notify_all();
  }

 private:
  const size_t m_capacity;
  std::mutex m_lock;
  std::condition_variable m_not_full;
  std::condition_variable m_not_empty;
  std::deque<T> m_items;
  bool m_closed = false;
};

}  // namespace tarno_lib::exports
