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
  explicit StopHandle(std::shared_ptr<std::atomic<bool>> flag) : m_flag(std::move(flag)) {}
  StopHandle(StopHandle&& other) noexcept = default;
  StopHandle& operator=(StopHandle&& other) noexcept {
    release();
    m_flag = std::move(other.m_flag);
    return *this;
  }
  ~StopHandle() { release(); }

 private:
  void release() {
    if (m_flag) m_flag->store(true);
    m_flag.reset();
  }
  std::shared_ptr<std::atomic<bool>> m_flag;
};

class HotkeyState {
 public:
  void set(StopHandle handle);
  // Releases the handle of the running stop-key thread, which makes it end; leaves the field empty.
  void stop();
  bool running() const;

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
