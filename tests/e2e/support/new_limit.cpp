// Test-only, preloaded into the program: an operator new that refuses any single allocation larger
// than TARNO_TEST_NEW_LIMIT bytes with std::bad_alloc, as on a machine whose memory runs out. The
// program's own allocations of that size are the ones sized by what it reads.

#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

size_t limit() {
  static const size_t bytes = [] {
    const char* text = std::getenv("TARNO_TEST_NEW_LIMIT");
    return text ? size_t(std::strtoull(text, nullptr, 10)) : SIZE_MAX;
  }();
  return bytes;
}

}  // namespace

void* operator new(size_t size) {
  if (size > limit()) throw std::bad_alloc();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
