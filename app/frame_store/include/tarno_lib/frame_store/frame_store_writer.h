#pragma once
// The append-only writer of a take's frame store (`frames.raw` and `index.bin`).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "mirel_capture/captured_frame.h"
#include "mirel_platform/file_io.h"
#include "mirel_platform/result.h"
#include "tarno_lib/frame_store/band_codec.h"
#include "tarno_lib/frame_store/frame_store.h"

namespace tarno_lib::frame_store {

// A file written through a buffer of fixed capacity; data that does not fit in the free space
// flushes the buffer first, and data as large as the buffer goes straight to the file.
class BufferedFile {
 public:
  BufferedFile() = default;
  BufferedFile(mirel_platform::UniqueFd fd, size_t capacity);

  // Errors are the OS error text; on a failure the unwritten bytes stay buffered.
  mirel_platform::Status write(std::span<const uint8_t> data);
  mirel_platform::Status flush();
  void close();

 private:
  mirel_platform::Status write_direct(std::span<const uint8_t> data);

  mirel_platform::UniqueFd m_fd;
  size_t m_capacity = 0;
  std::vector<uint8_t> m_buffer;
};

class FrameStoreWriter {
 public:
  FrameStoreWriter(FrameStoreWriter&&) = default;
  FrameStoreWriter& operator=(FrameStoreWriter&&) = default;

  const std::filesystem::path& dir() const { return m_dir; }
  uint64_t frames_appended() const { return m_frames_appended; }
  uint64_t raw_bytes() const { return m_raw_bytes; }
  uint64_t stored_bytes() const { return m_stored_bytes; }

  // Salvage after a failed append: push out what is buffered. Errors carry the OS text only.
  mirel_platform::Status flush_frames() { return m_frames.flush(); }
  mirel_platform::Status flush_index() { return m_index.flush(); }
  void close();

  // Pushes both files out when entries are waiting, so a quiet capture does not keep them in the
  // buffers. A failure is left for the next write or flush to report.
  void flush_pending();
  bool has_pending() const { return m_entries_since_flush > 0; }

 private:
  friend mirel_platform::Result<FrameStoreWriter> create(const std::filesystem::path& dir);
  friend mirel_platform::Status append_frame(FrameStoreWriter& writer, mirel_capture::CapturedFrame frame);
  friend mirel_platform::Result<std::shared_ptr<FrameStore>> finish(FrameStoreWriter writer);

  FrameStoreWriter() = default;

  mirel_platform::Status append_repeat(int64_t timestamp);
  mirel_platform::Status write_entry(const FrameIndexEntry& entry);

  struct Previous {
    // Kept as it came: a buffer lent by the capture goes back to it when the next frame replaces it.
    mirel_capture::PixelBuffer pixels;
    uint32_t width = 0;
    uint32_t height = 0;
    uint64_t offset = 0;
    uint32_t length = 0;
  };

  std::filesystem::path m_dir;
  BufferedFile m_frames;
  BufferedFile m_index;
  std::optional<Previous> m_previous;
  // Encoder outputs reused from frame to frame, and the payload size of the last key encoded.
  EncodedBands m_delta_bands;
  EncodedBands m_key_bands;
  uint64_t m_last_key_size = 0;
  // Frames in a row stored without their available reference because the key was smaller.
  uint32_t m_key_streak = 0;
  uint64_t m_next_offset = 0;
  uint32_t m_deltas_in_a_row = 0;
  uint32_t m_entries_since_flush = 0;
  uint64_t m_frames_appended = 0;
  uint64_t m_raw_bytes = 0;
  uint64_t m_stored_bytes = 0;
};

inline constexpr size_t kFramesBufferSize = 1 << 20;
inline constexpr size_t kIndexBufferSize = 8 << 10;
// Both files are pushed to disk after this many entries, which bounds what a crash can lose.
inline constexpr uint32_t kEntriesPerFlush = 15;
inline constexpr uint32_t kMaxDeltasInARow = 30;
inline constexpr uint32_t kKeyStreakRecheck = 8;

// Creates the take folder, removes a stale project.json / index.bin / index.json and starts empty
// files. Errors: "recovery dir: ", "frame file: ", "frame index: " and the cause.
mirel_platform::Result<FrameStoreWriter> create(const std::filesystem::path& dir);

// Stores one frame as a repeat, raw, key or delta entry; an unchanged frame is a repeat of the picture
// before it (nothing is stored before the first picture). Errors: "frame write: ", "frame index: ".
// After an error the writer takes no further frames.
mirel_platform::Status append_frame(FrameStoreWriter& writer, mirel_capture::CapturedFrame frame);

// Flushes and closes both files and opens the store for reading.
// Errors: "frame flush: ", "frame index: ", or those of FrameStore::open.
mirel_platform::Result<std::shared_ptr<FrameStore>> finish(FrameStoreWriter writer);

}  // namespace tarno_lib::frame_store
