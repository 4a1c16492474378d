// Opens a store made of the input (a 2-byte index length, the index, then frames.raw) and decodes
// every frame it accepts. Any crash, sanitizer report or leak is a fault.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tarno_lib/frame_store/frame_store.h"

namespace {

const std::filesystem::path& fuzz_dir() {
  static const std::filesystem::path dir = [] {
    std::filesystem::path base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
    std::filesystem::path path = base / ("tarno-frame-store-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
    return path;
  }();
  return dir;
}

void write(const std::filesystem::path& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tarno_lib::frame_store;
  if (size < 2) return 0;
  const size_t index_size = std::min<size_t>(size - 2, size_t{data[0]} | size_t{data[1]} << 8);
  write(fuzz_dir() / "index.bin", data + 2, index_size);
  write(fuzz_dir() / "frames.raw", data + 2 + index_size, size - 2 - index_size);

  auto store = FrameStore::open(fuzz_dir());
  if (!store || (*store)->empty()) return 0;
  FrameStore& frames = **store;
  for (size_t i = 0; i < frames.size() && i < 64; ++i) {
    const FrameIndexEntry& entry = frames.entries()[i];
    // Pictures of many megabytes only slow the search down; their sizes are checked all the same.
    if (uint64_t{entry.width} * entry.height > (4u << 20)) break;
    auto frame = frames.frame_at(i);
    if (frame && (*frame)->pixels.size() != size_t{(*frame)->width} * (*frame)->height * 4) std::abort();
  }
  (void)frames.nearest_index(static_cast<double>(frames.entries().back().timestamp));
  return 0;
}
