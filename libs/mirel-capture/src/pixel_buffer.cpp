#include "pixel_buffer.h"

#include <sys/mman.h>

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

void make_opaque(uint8_t* pixels, size_t n) {
  for (size_t i = 0; i + 4 <= n * 4; i += 4) {
    uint32_t word;
    std::memcpy(&word, pixels + i, 4);
    word |= 0xFF000000u;
    std::memcpy(pixels + i, &word, 4);
  }
}

}  // namespace mirel_capture
