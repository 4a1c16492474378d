#include "tarno_lib/ai/transcript.h"

#include <fmt/format.h>

#include "tarno_lib/ai/ai_client.h"

namespace tarno_lib::ai {

std::vector<TranscriptEntry> transcript_lines(const mirel_project::Project& project) {
  std::vector<TranscriptEntry> entries;
  for (const auto& caption : project.captions) {
    const std::string_view text = trim(caption.text);
    if (text.empty()) continue;
    entries.push_back({caption.range.start, caption.range.end, caption.id, std::string(text)});
  }
  return entries;
}

mirel_platform::Result<TakeCopy<std::vector<TranscriptEntry>>> transcript_lines(EngineCore& core) {
  return core.take.copy([](const Take& take) { return transcript_lines(take.project); });
}

std::string transcript_line(const TranscriptEntry& entry) {
  return fmt::format("[{:.2f}-{:.2f}] {}\n", entry.start, entry.end, entry.text);
}

}  // namespace tarno_lib::ai
