#pragma once
// The read side of a frame store. Opening keeps every entry that can be read, so a store cut short
// by a crash opens with every frame whose entry and payload reached the disk, and a damaged entry
// costs only the frames that depend on it.

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "mirel_platform/file_io.h"
#include "mirel_platform/result.h"
#include "tarno_lib/frame_store/frame_format.h"

namespace tarno_lib::frame_store {

// One decoded picture, immutable and shared between the cache and any number of readers.
struct DecodedFrame {
  // BGRA, width × height × 4 bytes, alpha 255: the store keeps the pixels as captured and sets the
  // alpha as it decodes them.
  std::vector<uint8_t> pixels;
  int64_t timestamp = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  // Names these pixels among every picture any store of the process decodes (never 0), so that a
  // reader can tell a picture it holds already without comparing pixels.
  uint64_t serial = 0;
};

// What a store has done since it opened.
struct FrameStoreCounters {
  uint64_t asked = 0;       // frame_at answers
  uint64_t kept = 0;        // answered with a kept picture
  uint64_t ahead_used = 0;  // of those, pictures a decode ahead had made
  uint64_t keys = 0;        // self-contained entries decoded
  uint64_t deltas = 0;      // deltas applied, forward or backward
};

// The largest index read: a day of frames at 120 per second, with room to spare.
inline constexpr uint64_t kLargestIndex = 512ull << 20;

class FrameStore : public std::enable_shared_from_this<FrameStore> {
 public:
  // Both files must be regular files (a link is not followed), the index at most kLargestIndex
  // bytes. Errors: "frame index: " and "frame file: " with the cause. A store without frames is
  // valid.
  static mirel_platform::Result<std::shared_ptr<FrameStore>> open(const std::filesystem::path& dir);

  ~FrameStore();
  FrameStore(const FrameStore&) = delete;
  FrameStore& operator=(const FrameStore&) = delete;

  // Any thread; callers are serialised on the store's lock for the whole decode. The picture is
  // decoded from whichever is fewer deltas away: the self-contained entry its chain starts from, or
  // a kept picture of the same chain before it or after it (a delta undone).
  mirel_platform::Result<std::shared_ptr<const DecodedFrame>> frame_at(size_t index);

  // Starts decoding the picture of an entry on the frame-encoder pool and keeps it for the
  // frame_at that asks for it; nothing when it is kept already or a decode ahead still runs. A
  // failure is left for that frame_at to meet again.
  void decode_ahead(size_t index);

  // The entry shown at a time in the store's units: the latest one stored at or before it, so a
  // picture shows from its own time until the next one and never before; the first entry before the
  // first time. The store must not be empty.
  size_t index_at(double target) const;

  // Frees the pictures kept for the next decodes but the last one decoded (an idle store needs no more).
  void release_spare_pictures();

  FrameStoreCounters counters() const;

  size_t size() const { return m_entries.size(); }
  bool empty() const { return m_entries.empty(); }
  const std::vector<FrameIndexEntry>& entries() const { return m_entries; }

 private:
  FrameStore(mirel_platform::UniqueFd fd, std::vector<FrameIndexEntry> entries);

  // The picture of a self-contained entry; the lock is held.
  mirel_platform::Result<std::vector<uint8_t>> decode_record(size_t index);
  // frame_at with the lock held.
  mirel_platform::Result<std::shared_ptr<const DecodedFrame>> decode_locked(size_t index, bool ahead);
  // Applies the deltas of entries first..last (first <= last) in this order, forward or backward,
  // skipping repeats: the first into `picture` from `from`, the others in place.
  mirel_platform::Status apply_deltas(std::vector<uint8_t>& picture, std::span<const uint8_t> from, size_t first,
                                      size_t last);

  // Pictures whose last reader let go, kept for the next decodes: a frame costs no fresh memory
  // (no page faults, no zeroing) once the first few are made.
  struct SparePictures;

  mirel_platform::UniqueFd m_fd;
  const std::vector<FrameIndexEntry> m_entries;
  mutable std::mutex m_mutex;
  FrameStoreCounters m_counters;
  // The last pictures decoded, the latest last; a picture decoded ahead counts as one of them.
  struct Kept {
    size_t index = 0;
    std::shared_ptr<const DecodedFrame> frame;
    bool ahead = false;  // decoded ahead and not asked for yet
  };
  static constexpr size_t kKeptPictures = 3;
  std::vector<Kept> m_kept;
  std::atomic<bool> m_ahead_running{false};
  std::vector<uint8_t> m_payload;
  std::shared_ptr<SparePictures> m_spare;
};

// Reads the `length` bytes of a payload at `offset` into the buffer (resized to the length).
// Errors: "frame seek: " and "frame read: " with the cause ("failed to fill whole buffer" at the end).
mirel_platform::Status read_payload(int fd, uint64_t offset, uint32_t length, std::vector<uint8_t>& buffer);

// The entries of an index that a store with a frames.raw of this size keeps, in order. An entry is
// dropped when it is damaged (a size out of range, a raw payload that is not width × height × 4
// bytes, a time that goes back or jumps ahead of the next two) or its payload ends past the file;
// the deltas and repeats after a dropped picture go with it up to the next self-contained entry.
std::vector<FrameIndexEntry> readable_entries(std::span<const uint8_t> index_bytes, uint64_t frames_size);

// readable_entries one record at a time, holding only the entries it keeps: a record is judged
// once the two after it are known (or the index ends). A record of nothing but zeros was never
// written and counts as skipped.
class IndexWalk {
 public:
  explicit IndexWalk(uint64_t frames_size) : m_frames_size(frames_size) {}
  void add(const FrameIndexEntry& record);
  // Records that are not there (a hole in the index, which holds no entry): they break the chain
  // like damaged ones, and the records before them are judged without them.
  void skip(uint64_t records);
  // The kept entries; logs what was dropped.
  std::vector<FrameIndexEntry> finish() &&;

 private:
  void judge(const FrameIndexEntry& entry, const FrameIndexEntry* next, const FrameIndexEntry* after);
  void drop(const FrameIndexEntry& entry, uint64_t count);
  void judge_waiting();

  uint64_t m_frames_size = 0;
  std::vector<FrameIndexEntry> m_kept;
  // Records not judged yet, at most two.
  std::array<FrameIndexEntry, 2> m_waiting{};
  size_t m_waiting_count = 0;
  // False from a dropped picture until the next self-contained entry: the deltas in between would
  // be applied to the wrong picture. A store starts without a picture.
  bool m_chain_intact = false;
  uint64_t m_records = 0;  // records added or skipped
  uint64_t m_judged = 0;   // of those, the ones judged
  uint64_t m_dropped = 0;
  std::optional<std::pair<uint64_t, FrameIndexEntry>> m_first_dropped;
};

}  // namespace tarno_lib::frame_store
