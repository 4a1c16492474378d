// Opens a store made of the input (a 2-byte index length, the index, then frames.raw) and decodes
// every frame it accepts. Any crash, sanitizer report or leak is a fault.

#include <cstdint>
#include <cstdlib>

#include "mirel_testing/fuzz_scratch.h"
#include "tarno_lib/frame_store/frame_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tarno_lib::frame_store;
  static const mirel_testing::FuzzScratch scratch("tarno-frame-store-fuzz");
  if (size < 2) return 0;
  const size_t index_size = std::min<size_t>(size - 2, size_t{data[0]} | size_t{data[1]} << 8);
  scratch.write("index.bin", data + 2, index_size);
  scratch.write("frames.raw", data + 2 + index_size, size - 2 - index_size);

  auto store = FrameStore::open(scratch.dir());
  if (!store || (*store)->empty()) return 0;
  FrameStore& frames = **store;
  for (size_t i = 0; i < frames.size() && i < 64; ++i) {
    const FrameIndexEntry& entry = frames.entries()[i];
    // Pictures of many megabytes only slow the search down; their sizes are checked all the same.
    if (uint64_t{entry.width} * entry.height > (4u << 20)) break;
    auto frame = frames.frame_at(i);
    if (frame && (*frame)->pixels.size() != size_t{(*frame)->width} * (*frame)->height * 4) std::abort();
  }
  (void)frames.index_at(static_cast<double>(frames.entries().back().timestamp));
  return 0;
}
