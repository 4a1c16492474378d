#pragma once
// A take made the one open for editing (after a finish, a recovery or a bundle opening), the summary
// its command answers, and its edits saved back to its folder.
//
// The take and its folder change together: install_take sets `take_dir` under the take lock, and
// persist_edits reads both under it, so an edit is never written into another take's folder.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mirel_platform/result.h"
#include "mirel_project/project.h"
#include "tarno_lib/engine/engine_core.h"

namespace tarno_lib::frame_store {
class FrameStore;
}

namespace tarno_lib::session {

struct RecordingSummary {
  // The project's source duration in seconds.
  double duration = 0.0;
  uint64_t frames = 0;
  uint64_t zooms = 0;
  // The first of `warnings`, the one warning a take's summary has always carried.
  std::optional<std::string> warning;
  // Every warning of the take, the weightiest first.
  std::vector<std::string> warnings;
};

// {"duration":…,"frames":…,"zooms":…,"warning":…,"warnings":[…]}, keys in this order, warning
// null when absent.
std::string summary_json(const RecordingSummary& summary);

struct LoadedTake {
  mirel_project::Project project;
  std::shared_ptr<frame_store::FrameStore> frames;
  std::filesystem::path folder;
  // Performance-counter tick the frame and event times count from.
  int64_t start_tick = 0;
};

// The longest take there is: a day at the highest capture rate. A take whose source claims more (or
// a length that is not a number) is refused before anything is sized by it, such as the camera
// path's samples: "the take is too long to open: {duration} s at {fps} frames a second".
inline constexpr double kLongestTakeSeconds = 24 * 3600;
inline constexpr double kHighestFrameRate = 120;
mirel_platform::Status check_take_length(const mirel_project::SourceInfo& source);

// Seconds from start_tick to the last stored frame that lies within the longest take of it: an
// entry stamped later than a take can last is damage, and no part of the take.
double stored_seconds(const frame_store::FrameStore& frames, int64_t start_tick, int64_t freq);

// Whether a take's length fits the frames it stored, the last of them `stored` seconds after its
// start: the capture runs on until it is stopped and its frames are drained for a moment more, so
// a take's last frames may come after its stop, by at most kFramesPastTheStop and by at most half of
// what they reach. A length that is not a positive number never fits.
inline constexpr double kFramesPastTheStop = 3.0;
bool fits_stored_frames(double duration, double stored);

// A source whose duration does not fit its stored frames (fits_stored_frames) takes the frames'
// own: the length to the last stored frame (stored_seconds), the frames' rate over it (60 for a
// single frame) and, when it has none, the first frame's size.
void fit_source_to_frames(mirel_project::SourceInfo& source, const frame_store::FrameStore& frames, int64_t start_tick,
                          int64_t freq);

// Plans the camera path from the project, makes the folder the current take folder and installs the
// take with empty undo and redo; answers the summary (warning none).
RecordingSummary install_take(EngineCore& core, LoadedTake loaded);

// install_take for a take opened while no recording runs (a recovery, a bundle): refused with
// `refusal` when a recording has started by the time of the install. Checked under the take lock, so
// a recording start after it closes this take and sets its own folder, and the take and its folder
// never part.
// `before_install`, when given, runs under the take lock too, just before the install; an error it
// answers refuses the install with that text.
mirel_platform::Result<RecordingSummary> install_take_unless_recording(
    EngineCore& core, LoadedTake loaded, std::string_view refusal,
    const std::function<mirel_platform::Status()>& before_install = {});

// Whether the path itself (a link is not followed) is a regular file, or a folder.
bool is_plain_file(const std::filesystem::path& path);
bool is_plain_folder(const std::filesystem::path& path);

// The largest project document or frame list read from a take or bundle, and the largest of the
// small files beside them (the capture clocks, the pauses).
inline constexpr uint64_t kLargestDocument = 256ull << 20;
inline constexpr uint64_t kLargestSmallFile = 1ull << 20;

// The whole file as text, read as a file of a take or bundle is (a regular file, not through a
// link, at most max_bytes: mirel_platform::read_regular_file); "stream did not contain valid
// UTF-8" when it is not UTF-8.
mirel_platform::Result<std::string> read_utf8_file(const std::filesystem::path& path,
                                                   uint64_t max_bytes = kLargestDocument);

// Writes the open take's project to project.json in its folder through "project.json.tmp" and a
// rename. Errors: "#no-recording" (no take or no folder), "autosave: " + the cause.
mirel_platform::Status persist_edits(EngineCore& core);

}  // namespace tarno_lib::session
