#include "tarno_lib/managed_state.h"

namespace tarno_lib {

void HotkeyState::set(StopHandle handle) {
  std::lock_guard lock(m_mutex);
  m_stop = std::move(handle);
}

void HotkeyState::stop() {
  std::lock_guard lock(m_mutex);
  m_stop.reset();
}

bool HotkeyState::running() const {
  std::lock_guard lock(m_mutex);
  return m_stop.has_value();
}

int64_t HotkeyState::last_press() const {
  std::lock_guard lock(m_mutex);
  return m_stop ? m_stop->last_press() : 0;
}

void BorderState::set_thread(BorderThread thread) {
  std::lock_guard lock(m_thread_mutex);
  m_thread = std::move(thread);
}

void BorderState::stop() {
  std::lock_guard lock(m_thread_mutex);
  if (!m_thread) return;
  if (m_thread->quit) m_thread->quit();
  if (m_thread->thread.joinable()) m_thread->thread.join();
  m_thread.reset();
}

bool BorderState::running() const {
  std::lock_guard lock(m_thread_mutex);
  return m_thread.has_value();
}

void BorderState::set_rect(std::optional<RegionRect> rect) {
  std::lock_guard lock(m_rect_mutex);
  m_rect = rect;
}

void BorderState::set_origin(RegionOrigin origin) {
  std::lock_guard lock(m_origin_mutex);
  m_origin = origin;
}

std::optional<RegionRect> BorderState::capture_rect() const {
  std::optional<RegionRect> rect;
  {
    std::lock_guard lock(m_rect_mutex);
    rect = m_rect;
  }
  if (!rect) return std::nullopt;
  std::lock_guard lock(m_origin_mutex);
  // A rectangle moved past the signed 32-bit pixel range is on no display.
  if (__builtin_add_overflow(rect->x, m_origin.x, &rect->x) || __builtin_add_overflow(rect->y, m_origin.y, &rect->y)) {
    return std::nullopt;
  }
  return rect;
}

}  // namespace tarno_lib
