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

// Which area of the picture changed from one read to the next, for the last kHistory reads, so a buffer
// that last held the picture of read j learns what it must refresh to hold read s.
class AreaHistory {
 public:
  static constexpr uint64_t kHistory = 64;

  // Forgets every read: all buffers must be refreshed whole.
  void reset();
  // Starts read number serial() + 1, whose area changed since the read before it.
  uint64_t record(const DirtyArea& changed);
  uint64_t serial() const { return m_serial; }
  // What a buffer that holds read `synced` (0: nothing) must refresh to hold the latest read: nothing
  // when it is current, the whole width × height when it holds nothing or the history no longer reaches
  // back.
  DirtyArea stale_since(uint64_t synced, uint32_t width, uint32_t height) const;

 private:
  uint64_t m_serial = 0;
  uint64_t m_first = 1;  // the oldest read the history knows
  std::array<DirtyArea, kHistory> m_areas{};
};

}  // namespace mirel_capture
