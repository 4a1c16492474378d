#pragma once
// The files of an update package (a gzip-compressed tar archive): regular files at the archive's top
// level only; any other entry, a path leaving the top folder or a damaged archive refuses the package.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "mirel_platform/result.h"

namespace mirel_desktop::updater {

struct PackageFile {
  std::string name;
  std::vector<uint8_t> data;
};

mirel_platform::Result<std::vector<PackageFile>> unpack_package(std::span<const uint8_t> package);

// True when the bytes start an x86-64 Linux executable (ELF, 64-bit, little-endian).
bool is_program_for_this_platform(std::span<const uint8_t> data);

}  // namespace mirel_desktop::updater
