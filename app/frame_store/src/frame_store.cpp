#include "tarno_lib/frame_store/frame_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <fstream>
#include <iterator>

#include "encoder_pool.h"
#include "mirel_platform/log.h"
#include "mirel_platform/try.h"
#include "tarno_lib/frame_store/band_codec.h"

namespace tarno_lib::frame_store {

using mirel_platform::fail_text;
using mirel_platform::fail_with;
using mirel_platform::os_error_text;
using mirel_platform::Result;
using mirel_platform::Status;

namespace {

// Serials of decoded pictures, process-wide.
uint64_t next_serial() {
  static std::atomic<uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

constexpr const char* kLogTarget = "tarno_lib::frame_store";
// The counters go to the debug log after every this many pictures asked.
constexpr uint64_t kCountersLogged = 60;

bool entry_is_sound(const FrameIndexEntry& entry) {
  const std::optional<size_t> size = picture_bytes(entry.width, entry.height);
  if (!size) return false;
  if (FrameKind::is_self_contained(entry.kind) && !FrameKind::is_compressed(entry.kind)) return entry.length == *size;
  return true;
}

}  // namespace

void IndexWalk::judge(const FrameIndexEntry& entry, const FrameIndexEntry* next, const FrameIndexEntry* after) {
  // Times never go back; a time later than both of the next two is the one that is damaged.
  const bool goes_back = !m_kept.empty() && entry.timestamp < m_kept.back().timestamp;
  const bool jumps_ahead = next && after && entry.timestamp > next->timestamp && entry.timestamp > after->timestamp;
  const bool sound = entry.payload_ends_within(m_frames_size) && entry_is_sound(entry) && !goes_back && !jumps_ahead;
  if (sound && (m_chain_intact || FrameKind::is_self_contained(entry.kind))) {
    m_kept.push_back(entry);
    m_chain_intact = true;
    return;
  }
  drop(entry, 1);
  // A repeat changes no picture, so dropping one leaves the frames after it theirs.
  if (!FrameKind::is_repeat(entry.kind)) m_chain_intact = false;
}

void IndexWalk::drop(const FrameIndexEntry& entry, uint64_t count) {
  if (!m_first_dropped) m_first_dropped.emplace(m_judged, entry);
  m_dropped += count;
}

void IndexWalk::add(const FrameIndexEntry& record) {
  // Nothing but zeros was never written (a file made longer, a crash before its data reached the
  // disk): no entry, which no time is judged against.
  if (record.width == 0 && record.height == 0 && record.timestamp == 0 && record.offset == 0 && record.length == 0 &&
      record.kind == 0)
    return skip(1);
  ++m_records;
  if (m_waiting_count < 2) {
    m_waiting[m_waiting_count++] = record;
    return;
  }
  judge(m_waiting[0], &m_waiting[1], &record);
  ++m_judged;
  m_waiting[0] = m_waiting[1];
  m_waiting[1] = record;
}

void IndexWalk::judge_waiting() {
  for (size_t i = 0; i < m_waiting_count; ++i) {
    judge(m_waiting[i], nullptr, nullptr);
    ++m_judged;
  }
  m_waiting_count = 0;
}

void IndexWalk::skip(uint64_t records) {
  if (records == 0) return;
  judge_waiting();
  drop(FrameIndexEntry{}, records);
  m_records += records;
  m_judged += records;
  m_chain_intact = false;
}

std::vector<FrameIndexEntry> IndexWalk::finish() && {
  judge_waiting();
  if (m_first_dropped) {
    const auto& [at, first] = *m_first_dropped;
    MLOG_WARN(kLogTarget,
              "frame index: {} of {} entries dropped as damaged or missing, the first at {} ({}x{}, kind {}, {} "
              "bytes at {})",
              m_dropped, m_records, at, first.width, first.height, first.kind, first.length, first.offset);
  }
  return std::move(m_kept);
}

std::vector<FrameIndexEntry> readable_entries(std::span<const uint8_t> index_bytes, uint64_t frames_size) {
  IndexWalk walk(frames_size);
  const size_t records = index_bytes.size() / kEntrySize;
  for (size_t i = 0; i < records; ++i) walk.add(decode_entry(index_bytes.subspan(i * kEntrySize).first<kEntrySize>()));
  return std::move(walk).finish();
}

namespace {

// The records of index.bin that its data holds, read a piece at a time: a hole (a stretch never
// written) holds no entry, and only the kept entries stay in memory.
Result<std::vector<FrameIndexEntry>> walk_index(const std::filesystem::path& path, uint64_t frames_size) {
  uint64_t size = 0;
  auto fd = TRY(mirel_platform::open_regular_file(path, kLargestIndex, &size));
  IndexWalk walk(frames_size);
  const uint64_t records = size / kEntrySize;
  constexpr uint64_t kRecordsAtOnce = 16384;
  std::vector<uint8_t> chunk;
  uint64_t next = 0;  // the first record not yet walked
  for (const mirel_platform::ByteRange& data : mirel_platform::data_ranges(fd.get(), 0, records * kEntrySize)) {
    // The records that lie wholly inside this stretch of data.
    const uint64_t first = std::max(next, (data.begin + kEntrySize - 1) / kEntrySize);
    const uint64_t end = data.end / kEntrySize;
    if (first >= end) continue;
    walk.skip(first - next);
    next = first;
    while (next < end) {
      const uint64_t count = std::min(kRecordsAtOnce, end - next);
      chunk.resize(static_cast<size_t>(count * kEntrySize));
      const int error = mirel_platform::read_exact_at(fd.get(), next * kEntrySize, chunk);
      if (error == mirel_platform::kEndOfFile) return std::move(walk).finish();  // shortened meanwhile
      if (error) return fail_text(os_error_text(error));
      for (uint64_t i = 0; i < count; ++i)
        walk.add(decode_entry(std::span<const uint8_t>(chunk).subspan(i * kEntrySize).first<kEntrySize>()));
      next += count;
    }
  }
  walk.skip(records - next);
  return std::move(walk).finish();
}

}  // namespace

Result<std::shared_ptr<FrameStore>> FrameStore::open(const std::filesystem::path& dir) {
  // Opened as files someone else may have prepared (a bundle's): regular files only, never through
  // a link, the index read up to the longest take's.
  uint64_t frames_size = 0;
  auto fd = mirel_platform::open_regular_file(dir / "frames.raw", mirel_platform::kNoSizeCap, &frames_size);
  if (!fd) {
    // A failing index is reported first, as when the index was read first.
    if (auto index = mirel_platform::open_regular_file(dir / "index.bin", kLargestIndex); !index)
      return fail_with("frame index: ", index.error());
    return fail_with("frame file: ", fd.error());
  }
  auto entries = walk_index(dir / "index.bin", frames_size);
  if (!entries) return fail_with("frame index: ", entries.error());
  return std::shared_ptr<FrameStore>(new FrameStore(std::move(*fd), std::move(*entries)));
}

struct FrameStore::SparePictures {
  static constexpr size_t kMost = 2;
  std::mutex lock;
  std::vector<std::vector<uint8_t>> pictures;

  // A kept picture's memory, resized to `bytes` (its old content stays where it fits), or new memory.
  std::vector<uint8_t> take(size_t bytes) {
    std::vector<uint8_t> picture;
    {
      std::lock_guard guard(lock);
      if (!pictures.empty()) {
        picture = std::move(pictures.back());
        pictures.pop_back();
      }
    }
    picture.resize(bytes);
    return picture;
  }

  void give(std::vector<uint8_t> picture) {
    std::lock_guard guard(lock);
    if (pictures.size() < kMost) pictures.push_back(std::move(picture));
  }

  void release() {
    std::vector<std::vector<uint8_t>> freed;
    std::lock_guard guard(lock);
    freed.swap(pictures);
  }
};

FrameStore::FrameStore(mirel_platform::UniqueFd fd, std::vector<FrameIndexEntry> entries)
    : m_fd(std::move(fd)), m_entries(std::move(entries)), m_spare(std::make_shared<SparePictures>()) {}

FrameStore::~FrameStore() = default;

void FrameStore::release_spare_pictures() {
  {
    std::lock_guard lock(m_mutex);
    if (m_kept.size() > 1) m_kept.erase(m_kept.begin(), m_kept.end() - 1);
  }
  m_spare->release();
}

Status read_payload(int fd, uint64_t offset, uint32_t length, std::vector<uint8_t>& buffer) {
  buffer.resize(length);
  if (offset > static_cast<uint64_t>(INT64_MAX) - length) return fail_text("frame seek: offset out of range");
  const int error = mirel_platform::read_exact_at(fd, offset, buffer);
  if (error == mirel_platform::kEndOfFile) return fail_text("frame read: failed to fill whole buffer");
  if (error) return fail_with("frame read: ", os_error_text(error));
  return {};
}

Result<std::vector<uint8_t>> FrameStore::decode_record(size_t index) {
  const FrameIndexEntry& entry = m_entries[index];
  const std::optional<size_t> size = picture_bytes(entry.width, entry.height);
  if (!size) return fail_text("corrupt frame payload");
  TRY(read_payload(m_fd.get(), entry.offset, entry.length, m_payload));
  if (!FrameKind::is_compressed(entry.kind)) {
    if (m_payload.size() != *size) return fail_text("corrupt frame payload");
    set_opaque(m_payload);
    return std::exchange(m_payload, {});
  }
  std::vector<uint8_t> picture = m_spare->take(*size);
  TRY(decode_payload(m_payload, entry.width, entry.height, picture, BandMode::key, true));
  return picture;
}

Status FrameStore::apply_deltas(std::vector<uint8_t>& picture, std::span<const uint8_t> from, size_t first,
                                size_t last) {
  const bool forward = first <= last;
  for (size_t n = first;; n = forward ? n + 1 : n - 1) {
    const FrameIndexEntry& entry = m_entries[n];
    if (FrameKind::is_delta(entry.kind)) {
      if (Status read = read_payload(m_fd.get(), entry.offset, entry.length, m_payload); !read) return read;
      if (Status decoded = decode_payload(m_payload, entry.width, entry.height, picture, BandMode::delta, true, from);
          !decoded) {
        return decoded;
      }
      from = {};
      ++m_counters.deltas;
    }
    if (n == last) break;
  }
  // Nothing but repeats: the picture is the one they repeat.
  if (!from.empty()) picture.assign(from.begin(), from.end());
  return {};
}

Result<std::shared_ptr<const DecodedFrame>> FrameStore::frame_at(size_t index) {
  if (index >= m_entries.size()) return fail_text("no such frame");
  std::lock_guard lock(m_mutex);
  auto frame = decode_locked(index, false);
  ++m_counters.asked;
  const FrameStoreCounters& c = m_counters;
  if (c.asked % kCountersLogged == 0) {
    MLOG_DEBUG(kLogTarget,
               "frame store: {} pictures asked, {} of them kept ({} decoded ahead), {} keys and {} deltas decoded",
               c.asked, c.kept, c.ahead_used, c.keys, c.deltas);
  }
  return frame;
}

FrameStoreCounters FrameStore::counters() const {
  std::lock_guard lock(m_mutex);
  return m_counters;
}

void FrameStore::decode_ahead(size_t index) {
  if (index >= m_entries.size() || m_ahead_running.exchange(true)) return;
  start_on_encoder_pool([store = weak_from_this(), index] {
    const std::shared_ptr<FrameStore> self = store.lock();
    if (!self) return;
    {
      std::lock_guard lock(self->m_mutex);
      (void)self->decode_locked(index, true);
    }
    self->m_ahead_running = false;
  });
}

Result<std::shared_ptr<const DecodedFrame>> FrameStore::decode_locked(size_t index, bool ahead) {
  const auto kept = std::find_if(m_kept.begin(), m_kept.end(), [&](const Kept& k) { return k.index == index; });
  if (kept != m_kept.end()) {
    if (!ahead) {
      ++m_counters.kept;
      if (std::exchange(kept->ahead, false)) ++m_counters.ahead_used;
    }
    std::rotate(kept, kept + 1, m_kept.end());
    return m_kept.back().frame;
  }

  // The chain's self-contained entry and the deltas from it.
  size_t key = index;
  size_t deltas_from_key = 0;
  for (; !FrameKind::is_self_contained(m_entries[key].kind); --key) {
    if (key == 0) return fail_text("frame store has no keyframe");
    if (FrameKind::is_delta(m_entries[key].kind)) ++deltas_from_key;
  }
  // The kept picture of the same chain fewest deltas away, if it beats decoding the key.
  const Kept* from = nullptr;
  size_t fewest = deltas_from_key + 1;
  for (const Kept& k : m_kept) {
    if (k.frame->pixels.size() != picture_bytes(m_entries[index].width, m_entries[index].height)) continue;
    if (k.index < key) continue;
    const size_t lo = std::min(k.index, index);
    const size_t hi = std::max(k.index, index);
    size_t deltas = 0;
    bool same_chain = true;
    for (size_t n = lo + 1; n <= hi && same_chain; ++n) {
      const FrameIndexEntry& entry = m_entries[n];
      same_chain = !FrameKind::is_self_contained(entry.kind) &&
                   picture_bytes(entry.width, entry.height) == k.frame->pixels.size();
      if (FrameKind::is_delta(entry.kind)) ++deltas;
    }
    if (same_chain && deltas < fewest) {
      fewest = deltas;
      from = &k;
    }
  }

  std::vector<uint8_t> picture;
  if (from == nullptr) {
    picture = TRY(decode_record(key));
    ++m_counters.keys;
    for (size_t n = key + 1; n <= index; ++n) {
      const FrameIndexEntry& entry = m_entries[n];
      if (!FrameKind::is_delta(entry.kind)) continue;
      if (picture_bytes(entry.width, entry.height) != picture.size())
        return fail_text("frame delta dimension mismatch");
      TRY(apply_deltas(picture, {}, n, n));
    }
  } else {
    picture = m_spare->take(from->frame->pixels.size());
    // Forward: the deltas after the kept picture up to this one. Backward: the kept picture's own
    // delta and those before it, down to the one after this picture.
    TRY(from->index < index ? apply_deltas(picture, from->frame->pixels, from->index + 1, index)
                            : apply_deltas(picture, from->frame->pixels, from->index, index + 1));
  }

  const FrameIndexEntry& wanted = m_entries[index];
  // A repeat names no size of its own picture; it must match the picture it repeats.
  if (picture_bytes(wanted.width, wanted.height) != picture.size()) return fail_text("frame delta dimension mismatch");
  // The picture goes back to the spare ones when its last reader lets go, if the store is still there.
  const auto give_back = [spare = std::weak_ptr(m_spare)](DecodedFrame* frame) {
    if (auto kept = spare.lock()) kept->give(std::move(frame->pixels));
    delete frame;
  };
  std::shared_ptr<const DecodedFrame> frame(
      new DecodedFrame{std::move(picture), wanted.timestamp, wanted.width, wanted.height, next_serial()}, give_back);
  if (m_kept.size() == kKeptPictures) m_kept.erase(m_kept.begin());
  m_kept.push_back({index, frame, ahead});
  return frame;
}

size_t FrameStore::index_at(double target) const {
  auto after = std::partition_point(m_entries.begin(), m_entries.end(), [&](const FrameIndexEntry& entry) {
    return static_cast<double>(entry.timestamp) <= target;
  });
  const size_t stored = static_cast<size_t>(std::distance(m_entries.begin(), after));
  return stored == 0 ? 0 : stored - 1;
}

}  // namespace tarno_lib::frame_store
