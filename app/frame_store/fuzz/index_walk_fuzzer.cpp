// Walks an index made of the input three ways and checks that they keep the same entries: the whole
// index at once, record by record with some runs of records left out as holes, and FrameStore::open
// on an index file whose holes were never written. The input: one byte of hole count, four bytes
// per hole (first record and record count, little-endian), eight bytes of frames.raw size, then the
// records. A kept entry that is damaged, goes back in time, names a payload past the file, or starts
// a store that is not self-contained is a fault too.

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mirel_testing/fuzz_scratch.h"
#include "tarno_lib/frame_store/frame_store.h"

namespace {

using namespace tarno_lib::frame_store;

bool same(const FrameIndexEntry& a, const FrameIndexEntry& b) { return encode_entry(a) == encode_entry(b); }

bool same(const std::vector<FrameIndexEntry>& a, const std::vector<FrameIndexEntry>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!same(a[i], b[i])) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const mirel_testing::FuzzScratch scratch("tarno-index-walk-fuzz");
  size_t at = 0;
  auto byte = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
  const size_t holes = byte() % 4;
  std::vector<std::pair<size_t, size_t>> gaps;
  for (size_t i = 0; i < holes; ++i) {
    const size_t first = byte() | size_t{byte()} << 8;
    const size_t count = 1 + (byte() | size_t{byte()} << 8) % 300;
    gaps.emplace_back(first, count);
  }
  uint64_t frames_size = 0;
  for (int i = 0; i < 8; ++i) frames_size |= uint64_t{byte()} << (8 * i);
  frames_size %= uint64_t{1} << 32;
  if (at > size) return 0;
  const size_t records = (size - at) / kEntrySize;
  std::vector<uint8_t> dense(data + at, data + at + records * kEntrySize);
  std::vector<bool> in_hole(records, false);
  for (auto [first, count] : gaps)
    for (size_t r = first; r < first + count && r < records; ++r) in_hole[r] = true;
  for (size_t r = 0; r < records; ++r)
    if (in_hole[r]) std::memset(dense.data() + r * kEntrySize, 0, kEntrySize);

  const std::vector<FrameIndexEntry> whole = readable_entries(dense, frames_size);

  IndexWalk walk(frames_size);
  for (size_t r = 0; r < records;) {
    if (in_hole[r]) {
      size_t end = r;
      while (end < records && in_hole[end]) ++end;
      walk.skip(end - r);
      r = end;
      continue;
    }
    walk.add(decode_entry(std::span<const uint8_t>(dense).subspan(r * kEntrySize).first<kEntrySize>()));
    ++r;
  }
  if (!same(std::move(walk).finish(), whole)) std::abort();

  // The same index as a file whose holes hold nothing, beside a frames.raw of that size.
  const auto dir = scratch.dir();
  for (const char* name : {"index.bin", "frames.raw"}) ::unlink((dir / name).c_str());
  const int index = ::open((dir / "index.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int frames = ::open((dir / "frames.raw").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (index < 0 || frames < 0) std::abort();
  for (size_t r = 0; r < records; ++r)
    if (!in_hole[r] &&
        ::pwrite(index, dense.data() + r * kEntrySize, kEntrySize, off_t(r * kEntrySize)) != ssize_t(kEntrySize))
      std::abort();
  if (::ftruncate(index, off_t(records * kEntrySize + (size - at) % kEntrySize)) != 0) std::abort();
  if (::ftruncate(frames, off_t(frames_size)) != 0) std::abort();
  ::close(index);
  ::close(frames);
  auto store = FrameStore::open(dir);
  if (!store || !same((*store)->entries(), whole)) std::abort();

  for (size_t i = 0; i < whole.size(); ++i) {
    const FrameIndexEntry& e = whole[i];
    if (!e.payload_ends_within(frames_size) || !picture_bytes(e.width, e.height)) std::abort();
    if (i == 0 && !FrameKind::is_self_contained(e.kind)) std::abort();
    if (i > 0 && e.timestamp < whole[i - 1].timestamp) std::abort();
  }
  return 0;
}
