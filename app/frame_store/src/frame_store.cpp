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

#include "mirel_platform/log.h"
#include "tarno_lib/frame_store/band_codec.h"

namespace tarno_lib::frame_store {

using mirel_platform::fail_text;
using mirel_platform::fail_with;
using mirel_platform::os_error_text;
using mirel_platform::Result;
using mirel_platform::Status;

namespace {

constexpr const char* kLogTarget = "tarno_lib::frame_store";

bool entry_is_sound(const FrameIndexEntry& entry) {
  const std::optional<size_t> size = picture_bytes(entry.width, entry.height);
  if (!size) return false;
  if (FrameKind::is_self_contained(entry.kind) && !FrameKind::is_compressed(entry.kind)) return entry.length == *size;
  return true;
}

}  // namespace

std::vector<FrameIndexEntry> readable_entries(std::span<const uint8_t> index_bytes, uint64_t frames_size) {
  const size_t records = index_bytes.size() / kEntrySize;
  std::vector<FrameIndexEntry> all(records);
  for (size_t i = 0; i < records; ++i) all[i] = decode_entry(index_bytes.subspan(i * kEntrySize).first<kEntrySize>());

  std::vector<FrameIndexEntry> entries;
  entries.reserve(records);
  // False from a dropped picture until the next self-contained entry: the deltas in between would
  // be applied to the wrong picture. A store starts without a picture.
  bool chain_intact = false;
  size_t dropped = 0;
  std::optional<size_t> first_dropped;
  for (size_t i = 0; i < records; ++i) {
    const FrameIndexEntry& entry = all[i];
    // Times never go back; a time later than both of the next two is the one that is damaged.
    const bool goes_back = !entries.empty() && entry.timestamp < entries.back().timestamp;
    const bool jumps_ahead =
        i + 2 < records && entry.timestamp > all[i + 1].timestamp && entry.timestamp > all[i + 2].timestamp;
    const bool sound = entry.payload_ends_within(frames_size) && entry_is_sound(entry) && !goes_back && !jumps_ahead;
    if (sound && (chain_intact || FrameKind::is_self_contained(entry.kind))) {
      entries.push_back(entry);
      chain_intact = true;
      continue;
    }
    ++dropped;
    if (!first_dropped) first_dropped = i;
    // A repeat changes no picture, so dropping one leaves the frames after it theirs.
    if (!FrameKind::is_repeat(entry.kind)) chain_intact = false;
  }
  if (first_dropped) {
    const FrameIndexEntry& first = all[*first_dropped];
    MLOG_WARN(kLogTarget,
              "frame index: {} of {} entries dropped as damaged or missing, the first at {} ({}x{}, kind {}, {} "
              "bytes at {})",
              dropped, records, *first_dropped, first.width, first.height, first.kind, first.length, first.offset);
  }
  return entries;
}

Result<std::shared_ptr<FrameStore>> FrameStore::open(const std::filesystem::path& dir) {
  // Opened as files someone else may have prepared (a bundle's): regular files only, never through
  // a link, the index read up to the longest take's.
  Result<std::vector<uint8_t>> index = mirel_platform::read_regular_file(dir / "index.bin", kLargestIndex);
  if (!index) return fail_with("frame index: ", index.error());
  uint64_t frames_size = 0;
  auto fd = mirel_platform::open_regular_file(dir / "frames.raw", mirel_platform::kNoSizeCap, &frames_size);
  if (!fd) return fail_with("frame file: ", fd.error());
  return std::shared_ptr<FrameStore>(new FrameStore(std::move(*fd), readable_entries(*index, frames_size)));
}

struct FrameStore::SparePictures {
  static constexpr size_t kMost = 3;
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

void FrameStore::release_spare_pictures() { m_spare->release(); }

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
  if (Status read = read_payload(m_fd.get(), entry.offset, entry.length, m_payload); !read)
    return std::unexpected(read.error());
  if (!FrameKind::is_compressed(entry.kind)) {
    if (m_payload.size() != *size) return fail_text("corrupt frame payload");
    set_opaque(m_payload);
    return std::exchange(m_payload, {});
  }
  std::vector<uint8_t> picture = m_spare->take(*size);
  if (Status decoded = decode_payload(m_payload, entry.width, entry.height, picture, BandMode::key, true); !decoded) {
    return std::unexpected(decoded.error());
  }
  return picture;
}

Result<std::shared_ptr<const DecodedFrame>> FrameStore::frame_at(size_t index) {
  if (index >= m_entries.size()) return fail_text("no such frame");
  std::lock_guard lock(m_mutex);
  if (m_cached_index == index) return m_cached;

  std::vector<uint8_t> picture;
  size_t start = index;
  for (;;) {
    if (FrameKind::is_self_contained(m_entries[start].kind)) {
      Result<std::vector<uint8_t>> base = decode_record(start);
      if (!base) return std::unexpected(base.error());
      picture = std::move(*base);
      break;
    }
    if (start == 0) return fail_text("frame store has no keyframe");
    --start;
    if (m_cached_index == start) {
      picture = m_spare->take(0);
      picture.assign(m_cached->pixels.begin(), m_cached->pixels.end());
      break;
    }
  }

  for (size_t n = start + 1; n <= index; ++n) {
    const FrameIndexEntry& entry = m_entries[n];
    if (FrameKind::is_repeat(entry.kind)) continue;
    if (FrameKind::is_delta(entry.kind)) {
      if (picture_bytes(entry.width, entry.height) != picture.size())
        return fail_text("frame delta dimension mismatch");
      if (Status read = read_payload(m_fd.get(), entry.offset, entry.length, m_payload); !read) {
        return std::unexpected(read.error());
      }
      if (Status decoded = decode_payload(m_payload, entry.width, entry.height, picture, BandMode::delta, true);
          !decoded) {
        return std::unexpected(decoded.error());
      }
      continue;
    }
    Result<std::vector<uint8_t>> replaced = decode_record(n);
    if (!replaced) return std::unexpected(replaced.error());
    picture = std::move(*replaced);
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
      new DecodedFrame{std::move(picture), wanted.timestamp, wanted.width, wanted.height}, give_back);
  m_cached_index = index;
  m_cached = frame;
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
