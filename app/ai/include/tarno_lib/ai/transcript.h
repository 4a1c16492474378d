#pragma once
// The open take as the AI features see it: its captions as timed transcript entries.

#include <cstdint>
#include <string>
#include <vector>

#include "mirel_platform/result.h"
#include "mirel_project/project.h"
#include "tarno_lib/engine/engine_core.h"

namespace tarno_lib::ai {

inline constexpr const char* kNoCaptions = "#captions-none-in-range";

struct TranscriptEntry {
  double start = 0.0;  // seconds of the source timeline
  double end = 0.0;
  uint32_t id = 0;
  std::string text;  // trimmed
  bool operator==(const TranscriptEntry&) const = default;
};

// One entry per caption whose text is not blank, in list order; captions in trimmed or cut parts
// are kept, with their source times.
std::vector<TranscriptEntry> transcript_lines(const mirel_project::Project& project);

// The open take's entries copied under the take lock, with the take's generation; "#no-recording".
mirel_platform::Result<TakeCopy<std::vector<TranscriptEntry>>> transcript_lines(EngineCore& core);

// "[1.50-2.00] text\n": an entry as a line of a prompt.
std::string transcript_line(const TranscriptEntry& entry);

}  // namespace tarno_lib::ai
