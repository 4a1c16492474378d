#pragma once
// The caption edits: pure changes of a take's project, and the engine operations that run them on
// the open take as one undo step each (take lock, "#no-recording" without a take).

#include <cstdint>
#include <string>
#include <string_view>

#include "mirel_platform/result.h"
#include "mirel_project/project.h"

namespace tarno_lib {
class EngineCore;
}

namespace tarno_lib::captions {

inline constexpr const char* kNoSuchCaption = "no such caption";

// A caption at t, ending at t + 2 but not after the next caption starting past t + 0.2 (or the
// take's end), and never before t + 0.2; its id is the largest plus one. Answers the id.
uint32_t add_caption(mirel_project::Project& project, double t, std::string text);
mirel_platform::Status set_caption_text(mirel_project::Project& project, uint32_t id, std::string text);
// Start in [0, max(D - 0.1, 0)], end in [start + 0.1, max(D, start + 0.1)], fades 0, list sorted by
// start (stable).
mirel_platform::Status set_caption_range(mirel_project::Project& project, uint32_t id, double start, double end);
// Removes every caption with the id.
mirel_platform::Status delete_caption(mirel_project::Project& project, uint32_t id);
void clear_captions(mirel_project::Project& project);
// Size clamped to 0.025..0.09.
void set_caption_style(mirel_project::Project& project, mirel_project::CaptionStyle style);

// The same on the open take, each one undo step: labels "" (add, delete, clear),
// "caption-text-ID", "caption-range-ID", "caption-style".
mirel_platform::Result<uint32_t> add_caption(EngineCore& core, double t, std::string text);
mirel_platform::Status set_caption_text(EngineCore& core, uint32_t id, std::string text);
mirel_platform::Status set_caption_range(EngineCore& core, uint32_t id, double start, double end);
mirel_platform::Status delete_caption(EngineCore& core, uint32_t id);
mirel_platform::Status clear_captions(EngineCore& core);
mirel_platform::Status set_caption_style(EngineCore& core, mirel_project::CaptionStyle style);

}  // namespace tarno_lib::captions
