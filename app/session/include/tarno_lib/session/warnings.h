#pragma once
// Session warnings: a code ("#camera-failed") and, optionally, one space and a compact JSON object of
// details with its keys in ascending byte order.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace tarno_lib::session {

// The code alone when `details` is empty, else the code, a space and the details.
std::string session_warning(std::string_view code, const nlohmann::json& details);

// "#camera-failed {"detail":…}".
std::string camera_failed_warning(std::string_view detail);
// "#camera-stopped-early {"detail":…}".
std::string camera_stopped_early_warning(std::string_view detail);
// "#input-not-recorded {"detail":…}": the take has no pointer and key events.
std::string input_not_recorded_warning(std::string_view detail);
// "#capture-ended-early {"frames":n}".
std::string capture_ended_early_warning(uint64_t frames);
// "#disk-cut-short {"frames":n,"reason":…}".
std::string disk_cut_short_warning(uint64_t frames, std::string_view reason);
// "#audio-incomplete {"detail":…}": a source whose sound the disk refused for a while; the rest of
// its sound is kept.
std::string audio_incomplete_warning(std::string_view detail);
// "#capture-dropped-frames {"dropped":n,"pct":"x.y"}" when more than 30 frames or more than 2.0 % of
// them were dropped; none otherwise.
std::optional<std::string> dropped_frames_warning(uint64_t dropped, uint64_t kept);

inline constexpr const char* kCameraNotRecorded = "#camera-not-recorded";
inline constexpr const char* kCaptureNoFrames = "#capture-no-frames";

}  // namespace tarno_lib::session
