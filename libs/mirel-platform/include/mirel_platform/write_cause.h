#pragma once
// Why a file the user chose could not be written, in the few causes a user can act on, read from
// the system error number that a failure text ends with ("... (os error 28)", os_error_text).

#include <filesystem>
#include <optional>
#include <string_view>

namespace mirel_platform {

enum class WriteCause { no_space, no_permission, folder_gone, read_only_file, read_only_disk };

// "no-space", "no-permission", "folder-gone", "read-only-file" or "read-only-disk".
std::string_view write_cause_name(WriteCause cause);

// The system error number at the end of a failure text, when there is one.
std::optional<int> carried_os_error(std::string_view error_text);

// The cause of a failed write of `target`, or none when the text carries no system error or one
// outside these causes. A refused permission is told apart from a read-only target, and a missing
// file from a vanished folder, by looking at the target and its folder as they are now.
std::optional<WriteCause> write_cause(const std::filesystem::path& target, std::string_view error_text);

}  // namespace mirel_platform
