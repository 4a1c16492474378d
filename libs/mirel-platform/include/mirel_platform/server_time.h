#pragma once
// The X server's times on the performance counter. The server stamps its events in milliseconds of a
// clock of its own, 32 bits wide; a message can only arrive after the time it carries, so the smallest
// gap seen between the two is the offset of that clock from ours (give or take the millisecond the
// server rounds down and the quickest trip of a message). A server on this computer counts the
// milliseconds of the monotonic clock, which is ours: when the smallest gap lies a little after that
// clock's offset (whole turns of the 32 bits), that offset is the one, however late every message
// was read on a busy computer.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

namespace mirel_platform {

class ServerClock {
 public:
  static constexpr int64_t kTicksPerMs = 1'000'000;

  // A server time in milliseconds, counted on past the 32-bit wrap from the last one seen.
  int64_t unwrap(uint32_t server_ms) {
    if (!m_last) {
      m_last = server_ms;
    } else {
      *m_last += static_cast<int32_t>(server_ms - static_cast<uint32_t>(*m_last));
    }
    return *m_last;
  }

  // A message stamped `server_ms` (unwrapped) that arrived at `arrived` ticks.
  void observe(int64_t server_ms, int64_t arrived) {
    const int64_t gap = arrived - server_ms * kTicksPerMs;
    m_offset = m_offset ? std::min(*m_offset, gap) : gap;
  }

  // The tick of an unwrapped server time, never later than `latest` (when the time arrived); none
  // before anything was observed.
  std::optional<int64_t> ticks(int64_t server_ms, int64_t latest) const {
    if (!m_offset) return std::nullopt;
    return std::min(server_ms * kTicksPerMs + offset(), latest);
  }

 private:
  // How much later than the monotonic clock's offset the smallest gap may lie and still be taken for it.
  static constexpr int64_t kSameClockSlack = 10'000 * kTicksPerMs;

  int64_t offset() const {
    constexpr int64_t kTurn = (int64_t{1} << 32) * kTicksPerMs;
    const int64_t same = std::llround(double(*m_offset) / double(kTurn)) * kTurn;
    const int64_t late = *m_offset - same;
    return late >= -kTicksPerMs && late < kSameClockSlack ? same : *m_offset;
  }

  std::optional<int64_t> m_last;
  std::optional<int64_t> m_offset;
};

}  // namespace mirel_platform
