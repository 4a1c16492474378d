#pragma once
// Writes camera.mcam: "MCAM", u32 version 1, then records of u32 length, f64 time (seconds) and that
// many JPEG bytes, all little-endian.
//
// The header is on the file as soon as create() answers, and every accepted record is handed to the
// system before write_frame() answers, so a crash of the process keeps every complete record.
// write_out() forces the written records to the disk.

#include <cstdint>
#include <limits>
#include <span>
#include <string>

#include "mirel_platform/file_io.h"
#include "mirel_platform/result.h"

namespace mirel_camera {

using mirel_platform::Result;
using mirel_platform::Status;

inline constexpr char kTrackMagic[4] = {'M', 'C', 'A', 'M'};
inline constexpr uint32_t kTrackVersion = 1;
inline constexpr size_t kTrackHeaderSize = 8;
inline constexpr size_t kRecordHeadSize = 12;
inline constexpr uint32_t kMaxPictureBytes = 16 * 1024 * 1024;

class CameraTrackWriter {
 public:
  // Creates or truncates the file; "camera file: " + system error.
  static Result<CameraTrackWriter> create(const std::string& path);

  CameraTrackWriter(CameraTrackWriter&& other) noexcept;
  CameraTrackWriter& operator=(CameraTrackWriter&& other) noexcept;
  CameraTrackWriter(const CameraTrackWriter&) = delete;
  CameraTrackWriter& operator=(const CameraTrackWriter&) = delete;
  // A writer that was not finished is synced (errors ignored) and closed.
  ~CameraTrackWriter();

  // true: a record was written; false: the frame was rejected (empty or over 16 MiB, time not finite
  // or earlier than the last record's). Errors read "camera write: " + system error.
  Result<bool> write_frame(double time, std::span<const uint8_t> picture);
  // Forces the records written so far to the disk; answers the bare system error.
  Status write_out();
  // Syncs and closes the file; the number of records, or "camera flush: " + system error.
  Result<uint64_t> finish() &&;

  uint64_t records_written() const { return m_records; }

 private:
  explicit CameraTrackWriter(mirel_platform::UniqueFd fd) : m_fd(std::move(fd)) {}
  void close_file();

  mirel_platform::UniqueFd m_fd;
  uint64_t m_records = 0;
  double m_last_time = -std::numeric_limits<double>::infinity();
  // End of the last complete record: every write goes here, and a failed write is cut back to it.
  uint64_t m_end = kTrackHeaderSize;
};

}  // namespace mirel_camera
