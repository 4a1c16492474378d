#pragma once
// The folders of the application on Linux, named after the application identifier.
//   roaming data (prefs.json):  ${XDG_CONFIG_HOME:-~/.config}/com.tarno.desktop/
//   local data (logs, models):  ${XDG_DATA_HOME:-~/.local/share}/com.tarno.desktop/
//   temp (takes, scratch, ...): ${XDG_CACHE_HOME:-~/.cache}/com.tarno.desktop/temp/, private (0700)
// Everything the program writes under them is private: folders 0700, files 0600.

#include <filesystem>
#include <optional>

#include "mirel_platform/result.h"

namespace mirel_platform::folders {

inline constexpr const char* kAppIdentifier = "com.tarno.desktop";

// Absent when neither the XDG variable (absolute) nor HOME gives a base folder.
std::optional<std::filesystem::path> roaming_app_data();
std::optional<std::filesystem::path> local_app_data();
// ${XDG_CACHE_HOME:-~/.cache}/com.tarno.desktop (the temp folder and the web view's cache live here).
std::optional<std::filesystem::path> app_cache();

// Creates every missing folder of `dir` with mode 0700 (folders that exist are left as they are).
Status create_private_dirs(const std::filesystem::path& dir);

// The private temp folder: created with mode 0700 when missing (with its parents), then checked to
// be a real directory (not a symbolic link) owned by this user; a wider mode is narrowed to 0700.
Result<std::filesystem::path> temp_dir();

// The same check on a given folder; used by temp_dir() and by tests.
Result<std::filesystem::path> ensure_private_dir(const std::filesystem::path& dir);

}  // namespace mirel_platform::folders
