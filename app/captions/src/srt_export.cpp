#include "tarno_lib/captions/srt_export.h"

#include <algorithm>

#include "mirel_captions/srt.h"
#include "mirel_platform/try.h"
#include "tarno_lib/edits/timeline_edits.h"
#include "tarno_lib/engine/engine_core.h"
#include "tarno_lib/export/pending_file.h"

namespace tarno_lib::captions {

namespace whisper = mirel_captions::whisper;
using mirel_platform::fail_text;

std::vector<whisper::TranscriptSegment> srt_cues(const mirel_project::Project& project) {
  const edits::TrimmedTimeline clipped = edits::clip_segments_to_trim(project);
  const mirel_project::OutputTimeline timeline(clipped.length, clipped.speed_regions, clipped.cuts);
  auto output = [&](double t) { return timeline.output_time(std::clamp(t - clipped.offset, 0.0, clipped.length)); };
  std::vector<whisper::TranscriptSegment> cues;
  for (const mirel_project::Caption& caption : project.captions) {
    const std::string_view text = whisper::trim_white_space(caption.text);
    if (text.empty()) continue;
    const double start = output(caption.range.start);
    const double end = output(caption.range.end);
    if (end - start < 0.05) continue;
    std::string cue_text(text);
    if (project.caption_style.show_translation && caption.translation) {
      const std::string_view translation = whisper::trim_white_space(*caption.translation);
      if (!translation.empty()) cue_text.append("\n").append(translation);
    }
    cues.push_back({std::move(cue_text), start, end});
  }
  return cues;
}

mirel_platform::Status export_srt(EngineCore& core, const std::filesystem::path& path) {
  auto copied = TRY(core.take.copy([](const Take& take) { return take.project; }));
  const auto cues = srt_cues(copied.value);
  if (cues.empty()) return fail_text("#captions-none-in-range");
  // Through a temporary name, so a failed save leaves the file that was there as it was.
  if (auto saved = exports::write_whole_file(path, whisper::write_srt(cues)); !saved)
    return mirel_platform::fail_with("couldn't save the captions: ", saved.error());
  return {};
}

}  // namespace tarno_lib::captions
