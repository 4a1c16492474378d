#include "tarno_lib/engine/locks.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "mirel_platform/thread.h"

#if !defined(NDEBUG) || defined(TARNO_CHECK_LOCK_ORDER)
#define TARNO_LOCK_ORDER_CHECKS 1
#else
#define TARNO_LOCK_ORDER_CHECKS 0
#endif

namespace tarno_lib {
namespace {

#if TARNO_LOCK_ORDER_CHECKS
// The engine locks this thread holds, in the order taken. Deeper nesting is not checked.
struct HeldLocks {
  std::array<LockRank, 16> ranks{};
  size_t count = 0;
};
thread_local HeldLocks t_held;

void note_taken(LockRank rank) {
  if (t_held.count < t_held.ranks.size()) t_held.ranks[t_held.count] = rank;
  ++t_held.count;
}
#endif

}  // namespace

const char* lock_rank_name(LockRank rank) {
  switch (rank) {
    case LockRank::recording:
      return "recording";
    case LockRank::camera:
      return "camera_lock";
    case LockRank::camera_preview:
      return "camera_preview or mic_check_start";
    case LockRank::take:
      return "take_state";
    case LockRank::backdrop:
      return "backdrop_key";
    case LockRank::setting:
      return "a setting";
  }
  return "?";
}

bool lock_order_allows(std::span<const LockRank> held, LockRank next) {
  return std::all_of(held.begin(), held.end(), [next](LockRank h) { return uint8_t(h) < uint8_t(next); });
}

bool lock_order_checked() { return TARNO_LOCK_ORDER_CHECKS; }

void EngineMutex::lock() {
#if TARNO_LOCK_ORDER_CHECKS
  const size_t known = std::min(t_held.count, t_held.ranks.size());
  std::span<const LockRank> held(t_held.ranks.data(), known);
  if (!lock_order_allows(held, m_rank)) {
    auto worst = *std::max_element(held.begin(), held.end());
    mirel_platform::panic(
        fmt::format("engine lock order: {} taken while holding {}", lock_rank_name(m_rank), lock_rank_name(worst)));
  }
#endif
  m_mutex.lock();
#if TARNO_LOCK_ORDER_CHECKS
  note_taken(m_rank);
#endif
}

bool EngineMutex::try_lock() {
  if (!m_mutex.try_lock()) return false;
#if TARNO_LOCK_ORDER_CHECKS
  note_taken(m_rank);
#endif
  return true;
}

void EngineMutex::unlock() {
#if TARNO_LOCK_ORDER_CHECKS
  // Locks may be released out of order: drop the latest entry of this rank.
  const size_t known = std::min(t_held.count, t_held.ranks.size());
  for (size_t i = known; i-- > 0;) {
    if (t_held.ranks[i] == m_rank) {
      std::copy(t_held.ranks.begin() + i + 1, t_held.ranks.begin() + known, t_held.ranks.begin() + i);
      break;
    }
  }
  if (t_held.count > 0) --t_held.count;
#endif
  m_mutex.unlock();
}

}  // namespace tarno_lib
