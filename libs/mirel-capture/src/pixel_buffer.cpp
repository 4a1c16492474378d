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
  // Eight pixels per step in 64-bit words; the compiler turns the inner loop into vector ORs.
  constexpr uint64_t kAlpha = 0xFF000000FF000000ull;
  size_t i = 0;
  const size_t bytes = n * 4;
  for (; i + 32 <= bytes; i += 32) {
    uint64_t w[4];
    std::memcpy(w, pixels + i, 32);
    for (uint64_t& x : w) x |= kAlpha;
    std::memcpy(pixels + i, w, 32);
  }
  for (; i + 4 <= bytes; i += 4) pixels[i + 3] = 0xFF;
}

}  // namespace mirel_capture
