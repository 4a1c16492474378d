#include "pixel_buffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>

namespace mirel_capture {

namespace {
constexpr size_t kHugePage = size_t{2} << 20;
}

std::vector<uint8_t> copy_pixels(const uint8_t* src, size_t n) {
  std::vector<uint8_t> out;
  out.reserve(n);
  if (n >= 2 * kHugePage) {
    const auto begin = reinterpret_cast<uintptr_t>(out.data());
    const uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t last = (begin + n) & ~(kHugePage - 1);
    // Advice only: without transparent huge pages the copy simply faults page by page.
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  }
  out.insert(out.end(), src, src + n);
  return out;
}

void AreaHistory::reset() {
  // Every buffer now holds an older read than the history knows.
  ++m_serial;
  m_first = m_serial + 1;
  m_areas.fill(DirtyArea{});
}

uint64_t AreaHistory::record(const DirtyArea& changed) {
  ++m_serial;
  m_areas[m_serial % kHistory] = changed;
  if (m_serial - m_first >= kHistory) m_first = m_serial - kHistory + 1;
  return m_serial;
}

DirtyArea AreaHistory::stale_since(uint64_t synced, uint32_t width, uint32_t height) const {
  if (synced >= m_serial) return {};
  if (synced == 0 || synced + 1 < m_first) return DirtyArea::whole(width, height);
  DirtyArea stale;
  for (uint64_t s = synced + 1; s <= m_serial; ++s) stale.add(m_areas[s % kHistory]);
  return stale;
}

}  // namespace mirel_capture
