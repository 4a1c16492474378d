#pragma once
// Files that must never be seen half-written: the bytes go to a temporary name beside the target,
// are flushed to disk, and the temporary file is renamed over the target.

#include <filesystem>
#include <string_view>

#include "mirel_platform/result.h"

namespace mirel_platform {

// The temporary name of a target: its extension replaced by `temp_extension` ("json.tmp" turns
// project.json into project.json.tmp; a name without extension gets one).
std::filesystem::path temp_path_for(const std::filesystem::path& target, std::string_view temp_extension);

// Writes (a new file is 0600: only the user reads it), fsyncs, renames and fsyncs the folder. On failure the target is
// untouched and the temporary file is removed. Errors read "<step> <path>: <os error>".
Status write_file_atomic(const std::filesystem::path& target, std::string_view bytes, std::string_view temp_extension);

// Renames an already written and flushed temporary file over the target and syncs the folder.
Status commit_temp_file(const std::filesystem::path& temp, const std::filesystem::path& target);

}  // namespace mirel_platform
