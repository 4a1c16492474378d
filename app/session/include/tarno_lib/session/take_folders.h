#pragma once
// Take folders: every take is recorded straight into a folder of its own under the recovery folder,
// `<temp>/tarno-recovery/<N>`, N being the take's creation time in milliseconds since 1970. The temp
// folder is the private per-user folder (0700, owned by the user, not a link); take folders are
// created 0700. Listing and pruning never follow a symbolic link: a link is not a take folder, is
// never counted and never deleted through.
//
// The start of a take runs the disk check, then prunes the older folders and names the new one.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "mirel_platform/result.h"

namespace tarno_lib::session {

using SessionNumber = unsigned __int128;

// <temp>/tarno-recovery; an error when the private temp folder is unusable.
mirel_platform::Result<std::filesystem::path> recovery_dir();

// The session number of the path's last component: an optional "+" and one or more decimal digits
// that fit in 128 bits; none for anything else ("scratch", "+", "-1", "12a", an overflow).
std::optional<SessionNumber> parse_session_name(const std::filesystem::path& path);

// Decimal digits without leading zeros ("0" for 0).
std::string session_name(SessionNumber number);

// The take folders of the recovery folder, highest number first (equal numbers, "012" and "12",
// in name order). Only real folders count: links, files and other names are left out. An
// unreadable or missing folder gives an empty list.
std::vector<std::filesystem::path> list_sessions(const std::filesystem::path& recovery);

// Whether two take folders are the same take: equal session numbers when both names are numbers,
// else equal paths component by component.
bool same_take_folder(const std::filesystem::path& a, const std::filesystem::path& b);

// Deletes a take folder with everything inside; a link in its place or inside it is removed, never
// followed.
mirel_platform::Status remove_take_folder(const std::filesystem::path& folder);

// Free bytes for this user on the volume that holds the path or, when it does not exist yet, its
// nearest existing ancestor; none when no ancestor exists or the volume cannot be asked.
std::optional<uint64_t> free_disk_space(const std::filesystem::path& path);

// The size of the picture a take records.
struct CaptureSize {
  uint32_t width = 0;
  uint32_t height = 0;
};

// What the disk check found: the start is refused with `refusal`, or goes on with an optional
// low-space `warning`.
struct DiskCheck {
  std::optional<std::string> refusal;  // "#disk-too-low {"free":…,"mbps":…,"need":…}"
  std::optional<std::string> warning;  // "#disk-low {"free":…,"minutes":…}"
};

// Bytes per second written for a picture of this size: w × h × 30 (at least 1), or 62,208,000
// (1920 × 1080) when the size is unknown.
uint64_t disk_write_rate(std::optional<CaptureSize> size);
// "2.1 GB": bytes / 10^9 with one decimal.
std::string gigabytes_text(uint64_t bytes);
// Refused below max(30 s of writing, 2 GiB); warned below 300 s. Unknown free space checks nothing.
DiskCheck check_disk(std::optional<CaptureSize> size, std::optional<uint64_t> free_bytes);

// Prunes the take folders of `recovery`, keeping the newest one and `keep` (the folder of the take
// open in the editor), then creates the new take folder (0700) named max(now_ms, newest + 1), or
// max(now_ms, 1) when there is none. A failure to remove or to create is ignored: the frame store's
// own creation reports a folder that cannot be made.
std::filesystem::path new_take_folder(const std::filesystem::path& recovery, uint64_t now_ms,
                                      const std::optional<std::filesystem::path>& keep);

// Milliseconds since 1970 by the system clock; 0 before 1970.
uint64_t system_clock_ms();

}  // namespace tarno_lib::session
