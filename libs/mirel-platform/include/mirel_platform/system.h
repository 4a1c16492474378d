#pragma once
// Small system services: random bytes and free disk space.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

#include "mirel_platform/result.h"

namespace mirel_platform {

// Fills the buffer from the kernel's random source (getrandom), retrying short reads.
Status random_bytes(std::span<std::byte> out);

// Bytes available to this user on the file system that holds the path (statvfs f_bavail).
Result<uint64_t> free_disk_space(const std::filesystem::path& path);

}  // namespace mirel_platform
