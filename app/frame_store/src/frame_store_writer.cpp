#include "tarno_lib/frame_store/frame_store_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "mirel_platform/folders.h"
#include "mirel_platform/log.h"
#include "tarno_lib/frame_store/band_codec.h"

namespace tarno_lib::frame_store {

using mirel_platform::fail;
using mirel_platform::fail_with;
using mirel_platform::os_error_text;
using mirel_platform::Result;
using mirel_platform::Status;
namespace log = mirel_platform::log;

namespace {

constexpr const char* kLogTarget = "tarno_lib::frame_store";

}  // namespace

BufferedFile::BufferedFile(mirel_platform::UniqueFd fd, size_t capacity) : m_fd(std::move(fd)), m_capacity(capacity) {
  m_buffer.reserve(capacity);
}

void BufferedFile::close() { m_fd.reset(); }

Status BufferedFile::write_direct(std::span<const uint8_t> data) {
  if (int error = mirel_platform::write_all(m_fd.get(), data)) return std::unexpected(os_error_text(error));
  return {};
}

Status BufferedFile::flush() {
  size_t done = 0;
  const int error = mirel_platform::write_all(m_fd.get(), m_buffer, &done);
  // What reached the file leaves the buffer, so a retry does not write it twice.
  m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<ptrdiff_t>(done));
  if (error) return std::unexpected(os_error_text(error));
  return {};
}

Status BufferedFile::write(std::span<const uint8_t> data) {
  if (data.size() > m_capacity - m_buffer.size()) {
    if (Status flushed = flush(); !flushed) return flushed;
  }
  if (data.size() >= m_capacity) return write_direct(data);
  m_buffer.insert(m_buffer.end(), data.begin(), data.end());
  return {};
}

void FrameStoreWriter::close() {
  m_frames.close();
  m_index.close();
  m_previous.reset();
}

void FrameStoreWriter::flush_pending() {
  if (m_entries_since_flush == 0) return;
  m_entries_since_flush = 0;
  // Payloads first, so the entries pushed out next name bytes that are on disk. A failure here is
  // retried by the next write or flush, which reports a lasting one.
  (void)m_frames.flush();
  (void)m_index.flush();
}

Result<FrameStoreWriter> create(const std::filesystem::path& dir) {
  // Missing levels are made private to the user, like the files in them.
  if (auto made = mirel_platform::folders::create_private_dirs(dir); !made)
    return fail_with("recovery dir: ", made.error());
  std::error_code ec;
  for (const char* stale : {"project.json", "index.bin", "index.json"}) std::filesystem::remove(dir / stale, ec);

  auto frames_fd = mirel_platform::open_file(dir / "frames.raw", O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (!frames_fd) return fail_with("frame file: ", frames_fd.error());
  auto index_fd = mirel_platform::open_file(dir / "index.bin", O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (!index_fd) return fail_with("frame index: ", index_fd.error());
  FrameStoreWriter writer;
  writer.m_dir = dir;
  writer.m_frames = BufferedFile(std::move(*frames_fd), kFramesBufferSize);
  writer.m_index = BufferedFile(std::move(*index_fd), kIndexBufferSize);
  return writer;
}

Status append_frame(FrameStoreWriter& writer, mirel_capture::CapturedFrame frame) {
  if (frame.unchanged) return writer.append_repeat(frame.timestamp);
  const uint32_t w = frame.width;
  const uint32_t h = frame.height;
  const size_t length = frame.pixels.size();
  writer.m_frames_appended += 1;
  writer.m_raw_bytes += length;

  // The band split reads width × height × 4 bytes, so a frame that holds another amount is refused.
  const std::optional<size_t> expected = picture_bytes(w, h);
  if (!expected) return fail("frame write: a picture of {}x{} cannot be stored", w, h);
  if (length != *expected) return fail("frame write: a {}x{} picture holds {} bytes, not {}", w, h, length, *expected);

  FrameIndexEntry entry{.timestamp = frame.timestamp, .width = w, .height = h};
  auto& previous = writer.m_previous;
  const bool same_size = previous && previous->width == w && previous->height == h;

  if (same_size && previous->pixels.size() == length &&
      std::memcmp(previous->pixels.data(), frame.pixels.data(), length) == 0) {
    entry.kind = FrameKind::repeat;
    entry.offset = previous->offset;
    entry.length = previous->length;
  } else {
    const bool has_reference = same_size && writer.m_deltas_in_a_row < kMaxDeltasInARow;
    const BandSplit split = split_bands(w, h);
    const EncodedBands* bands = nullptr;
    bool as_delta = false;
    // While keys keep winning over deltas (scrolling, full motion) the delta is skipped, and tried
    // again every kKeyStreakRecheck frames.
    const bool skip_delta = writer.m_key_streak % kKeyStreakRecheck != 0;
    if (has_reference && !skip_delta) {
      encode_bands_parallel(frame.pixels, split, previous->pixels, writer.m_delta_bands);
      bands = &writer.m_delta_bands;
      as_delta = true;
    }
    // A delta that compresses worse than the last key did is checked against the frame's own key,
    // and the smaller of the two is stored.
    if (!bands || bands->payload_size() > writer.m_last_key_size || bands->payload_size() >= length) {
      encode_bands_parallel(frame.pixels, split, {}, writer.m_key_bands);
      writer.m_last_key_size = writer.m_key_bands.payload_size();
      if (!bands || writer.m_key_bands.payload_size() < bands->payload_size()) {
        bands = &writer.m_key_bands;
        as_delta = false;
      }
    }
    writer.m_key_streak = has_reference && !as_delta ? writer.m_key_streak + 1 : 0;

    const uint64_t compressed = bands->payload_size();
    const bool use_compressed = compressed < length;
    const uint64_t payload_length = use_compressed ? compressed : length;
    // The index cannot record a longer payload; refuse the frame instead of writing a wrong entry.
    if (payload_length >= kPayloadLimit) {
      return fail("frame write: a payload of {} bytes is too long for the frame index", payload_length);
    }

    Status written;
    if (use_compressed) {
      written = writer.m_frames.write(bands->payload_header());
      for (uint32_t i = 0; written && i < bands->count; ++i) written = writer.m_frames.write(bands->block(i));
    } else {
      written = writer.m_frames.write(frame.pixels);
    }
    if (!written) return fail_with("frame write: ", written.error());

    entry.kind = use_compressed ? (as_delta ? FrameKind::delta : FrameKind::key) : FrameKind::raw;
    entry.offset = writer.m_next_offset;
    entry.length = static_cast<uint32_t>(payload_length);
    writer.m_next_offset += payload_length;
    writer.m_stored_bytes += payload_length;
    writer.m_deltas_in_a_row = entry.kind == FrameKind::delta ? writer.m_deltas_in_a_row + 1 : 0;
    previous = FrameStoreWriter::Previous{std::move(frame.pixels), w, h, entry.offset, entry.length};
  }

  return writer.write_entry(entry);
}

Status FrameStoreWriter::append_repeat(int64_t timestamp) {
  if (!m_previous) return {};
  m_frames_appended += 1;
  m_raw_bytes += m_previous->pixels.size();
  return write_entry(FrameIndexEntry{.timestamp = timestamp,
                                     .width = m_previous->width,
                                     .height = m_previous->height,
                                     .offset = m_previous->offset,
                                     .length = m_previous->length,
                                     .kind = FrameKind::repeat});
}

Status FrameStoreWriter::write_entry(const FrameIndexEntry& entry) {
  if (Status indexed = m_index.write(encode_entry(entry)); !indexed) return fail_with("frame index: ", indexed.error());
  if (++m_entries_since_flush >= kEntriesPerFlush) flush_pending();
  return {};
}

Result<std::shared_ptr<FrameStore>> finish(FrameStoreWriter writer) {
  if (Status flushed = writer.m_frames.flush(); !flushed) {
    writer.close();
    return fail_with("frame flush: ", flushed.error());
  }
  if (Status flushed = writer.m_index.flush(); !flushed) {
    writer.close();
    return fail_with("frame index: ", flushed.error());
  }
  if (writer.m_stored_bytes > 0) {
    const double ratio = static_cast<double>(writer.m_raw_bytes) / static_cast<double>(writer.m_stored_bytes);
    MLOG_EVENT(Level::Info, kLogTarget,
               (log::field("frames", writer.m_frames_appended), log::field("raw_mb", writer.m_raw_bytes >> 20),
                log::field("stored_mb", writer.m_stored_bytes >> 20)),
               "frame store written ({:.1f}x smaller than raw)", ratio);
  }
  writer.close();
  return FrameStore::open(writer.m_dir);
}

}  // namespace tarno_lib::frame_store
