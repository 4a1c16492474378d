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

std::optional<RowSpan> join_rows(std::optional<RowSpan> a, std::optional<RowSpan> b) {
  if (!a || a->end <= a->first) return b && b->end > b->first ? b : std::nullopt;
  if (!b || b->end <= b->first) return a;
  return RowSpan{std::min(a->first, b->first), std::max(a->end, b->end)};
}

void RowHistory::reset() {
  // Every buffer now holds an older read than the history knows.
  ++m_serial;
  m_first = m_serial + 1;
  m_rows.fill(std::nullopt);
}

uint64_t RowHistory::record(std::optional<RowSpan> rows) {
  ++m_serial;
  m_rows[m_serial % kRowHistory] = rows;
  if (m_serial - m_first >= kRowHistory) m_first = m_serial - kRowHistory + 1;
  return m_serial;
}

std::optional<RowSpan> RowHistory::stale_since(uint64_t synced, uint32_t height) const {
  if (synced >= m_serial) return std::nullopt;
  const RowSpan all{0, height};
  if (synced == 0 || synced + 1 < m_first) return all;
  std::optional<RowSpan> stale;
  for (uint64_t s = synced + 1; s <= m_serial; ++s) stale = join_rows(stale, m_rows[s % kRowHistory]);
  return stale;
}

}  // namespace mirel_capture
