#pragma once
// The open take's captions as a SubRip file on the output timeline (trim, cuts and speed applied).

#include <filesystem>
#include <vector>

#include "mirel_captions/transcript.h"
#include "mirel_platform/result.h"
#include "mirel_project/project.h"

namespace tarno_lib {
class EngineCore;
}

namespace tarno_lib::captions {

// One cue per caption that keeps at least 0.05 s on the output timeline, its text trimmed; with
// show_translation, the caption's own translation (trimmed, when not blank) as a second line.
std::vector<mirel_captions::whisper::TranscriptSegment> srt_cues(const mirel_project::Project& project);

// "#no-recording", "#captions-none-in-range", "couldn't save the captions: " + cause.
mirel_platform::Status export_srt(EngineCore& core, const std::filesystem::path& path);

}  // namespace tarno_lib::captions
