#pragma once
// The managed states of the recording threads: `HotkeyState` (the stop-key thread) and `BorderState`
// (the region-border thread, the capture rectangle and the selector's display origin). Each field
// has its own lock.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "mirel_platform/geometry.h"
#include "mirel_platform/thread.h"

namespace tarno_lib {

// The handle of a running stop-key thread: releasing it sets the flag the thread polls.
class StopHandle {
 public:
  // `pressed`: where the thread keeps the performance counter of its last press (0 before one).
  explicit StopHandle(std::shared_ptr<std::atomic<bool>> flag, std::shared_ptr<std::atomic<int64_t>> pressed = {})
      : m_flag(std::move(flag)), m_pressed(std::move(pressed)) {}
  StopHandle(StopHandle&& other) noexcept = default;
  StopHandle& operator=(StopHandle&& other) noexcept {
    release();
    m_flag = std::move(other.m_flag);
    m_pressed = std::move(other.m_pressed);
    return *this;
  }
  ~StopHandle() { release(); }
  int64_t last_press() const { return m_pressed ? m_pressed->load() : 0; }

 private:
  void release() {
    if (m_flag) m_flag->store(true);
    m_flag.reset();
  }
  std::shared_ptr<std::atomic<bool>> m_flag;
  std::shared_ptr<std::atomic<int64_t>> m_pressed;
};

class HotkeyState {
 public:
  void set(StopHandle handle);
  // Releases the handle of the running stop-key thread, which makes it end; leaves the field empty.
  void stop();
  bool running() const;
  // The performance counter of the running thread's last press; 0 before one or without a thread.
  int64_t last_press() const;

 private:
  mutable std::mutex m_mutex;
  std::optional<StopHandle> m_stop;
};

using RegionRect = mirel_platform::Rect<int32_t>;
using RegionOrigin = mirel_platform::Point<int32_t>;

// A running region-border thread: its join handle, its native id and the request that ends its loop.
struct BorderThread {
  mirel_platform::Thread thread;
  uint64_t native_id = 0;
  std::function<void()> quit;
};

class BorderState {
 public:
  void set_thread(BorderThread thread);
  // Asks the running border thread to quit, joins it and leaves the field empty.
  void stop();
  bool running() const;

  void set_rect(std::optional<RegionRect> rect);
  void set_origin(RegionOrigin origin);
  // The stored rectangle moved by the origin; none when no rectangle is stored or the moved one
  // leaves the signed 32-bit pixel range.
  std::optional<RegionRect> capture_rect() const;

 private:
  mutable std::mutex m_thread_mutex;
  std::optional<BorderThread> m_thread;
  mutable std::mutex m_rect_mutex;
  std::optional<RegionRect> m_rect;
  mutable std::mutex m_origin_mutex;
  RegionOrigin m_origin;
};

}  // namespace tarno_lib
