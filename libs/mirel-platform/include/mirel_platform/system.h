#pragma once
// Small system services: random bytes, free disk space and a scoped capture of the error stream.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "mirel_platform/result.h"

namespace mirel_platform {

// Fills the buffer from the kernel's random source (getrandom), retrying short reads.
Status random_bytes(std::span<std::byte> out);

// Bytes available to this user on the file system that holds the path (statvfs f_bavail).
Result<uint64_t> free_disk_space(const std::filesystem::path& path);

// Sends what anything in the process writes to the standard error stream into a memory file until
// `finish()` (or the destructor) puts the stream back. For libraries that print their own diagnostics
// there, so those reach the log instead of the user's console. Writes of other threads in between
// are taken too; the log's console output uses a stream of its own and is not affected.
class StderrCapture {
 public:
  StderrCapture();
  ~StderrCapture();
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  // Restores the stream and returns what was written meanwhile (empty when the capture could not
  // start). Later calls return an empty text.
  std::string finish();

 private:
  int m_saved = -1;
  int m_file = -1;
};

}  // namespace mirel_platform
