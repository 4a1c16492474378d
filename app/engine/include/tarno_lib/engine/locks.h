#pragma once
// The locks of the EngineCore and the order they are taken in. Every lock has a rank; a thread may
// only take a lock ranked above every lock it already holds:
//
//   1 recording       the recording lock, always first: nothing is held when it is taken
//   2 camera          camera_lock, held through a camera start, stop or hand-over
//   3 camera_preview  taken only inside camera_lock
//   3 mic_check_start held by set_mic_check around its start of a capture
//   4 take            the take lock, held through an edit
//   5 backdrop        backdrop_key, inside the take lock when a render needs it
//   6 setting         region, monitor, window, zoom_amount, audio, mic_check, camera, take_defaults,
//                     take_dir: leaves, taken alone and released before another one is taken
//
// So while `recording` is held the settings, the take and take_dir are taken one at a time, and no
// operation takes `recording` while it holds any other engine lock. Debug builds check the order on
// every lock and end the thread with a fatal error naming both locks when it is broken.

#include <cstdint>
#include <mutex>
#include <span>
#include <utility>

namespace tarno_lib {

enum class LockRank : uint8_t {
  recording = 1,
  camera = 2,
  camera_preview = 3,
  mic_check_start = 3,
  take = 4,
  backdrop = 5,
  setting = 6,
};

const char* lock_rank_name(LockRank rank);

// True when a thread holding `held` may take a lock of rank `next`.
bool lock_order_allows(std::span<const LockRank> held, LockRank next);
// True when this build checks the order.
bool lock_order_checked();

// A mutex that knows its rank (a standard Lockable, for std::lock_guard and std::unique_lock).
class EngineMutex {
 public:
  explicit EngineMutex(LockRank rank) : m_rank(rank) {}
  EngineMutex(const EngineMutex&) = delete;
  EngineMutex& operator=(const EngineMutex&) = delete;

  void lock();
  bool try_lock();
  void unlock();
  LockRank rank() const { return m_rank; }

 private:
  std::mutex m_mutex;
  LockRank m_rank;
};

// A value behind its own EngineMutex.
template <class T>
class Locked {
 public:
  explicit Locked(LockRank rank, T value = T{}) : m_mutex(rank), m_value(std::move(value)) {}

  // Holds the lock for longer steps.
  class Guard {
   public:
    explicit Guard(Locked& owner) : m_lock(owner.m_mutex), m_value(owner.m_value) {}
    T& operator*() { return m_value; }
    T* operator->() { return &m_value; }

   private:
    std::unique_lock<EngineMutex> m_lock;
    T& m_value;
  };

  Guard lock() { return Guard(*this); }
  // A copy taken under the lock.
  T get() const {
    std::lock_guard lock(m_mutex);
    return m_value;
  }
  void set(T value) {
    std::lock_guard lock(m_mutex);
    m_value = std::move(value);
  }
  // The old value, replaced under the lock.
  T exchange(T value) {
    std::lock_guard lock(m_mutex);
    std::swap(m_value, value);
    return value;
  }

 private:
  mutable EngineMutex m_mutex;
  T m_value;
};

}  // namespace tarno_lib
