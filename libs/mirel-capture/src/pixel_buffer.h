#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "mirel_capture/duplication_loop.h"

namespace mirel_capture {

// A new pixel vector holding a copy of n bytes. Large frames ask for huge pages before the copy touches
// them: each frame is a fresh mapping, and a 4K frame is otherwise 8,000 page faults.
std::vector<uint8_t> copy_pixels(const uint8_t* src, size_t n);


// Which rows of the picture changed from one read to the next, for the last kRowHistory reads, so a
// buffer that last held the picture of read j learns which rows it must refresh to hold read s.
class RowHistory {
 public:
  static constexpr uint64_t kRowHistory = 64;

  // Forgets every read: all buffers must be refreshed whole.
  void reset();
  // Starts read number serial() + 1, whose rows changed since the read before it (none: no rows).
  uint64_t record(std::optional<RowSpan> rows);
  uint64_t serial() const { return m_serial; }
  // The rows a buffer that holds read `synced` (0: nothing) must refresh to hold the latest read: none
  // when it is current, all `height` rows when it holds nothing or the history no longer reaches back.
  std::optional<RowSpan> stale_since(uint64_t synced, uint32_t height) const;

 private:
  uint64_t m_serial = 0;
  uint64_t m_first = 1;  // the oldest read the history knows
  std::array<std::optional<RowSpan>, kRowHistory> m_rows{};
};

// The bounding span of two spans.
std::optional<RowSpan> join_rows(std::optional<RowSpan> a, std::optional<RowSpan> b);

}  // namespace mirel_capture
