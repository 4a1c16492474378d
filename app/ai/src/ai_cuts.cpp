#include "tarno_lib/ai/ai_cuts.h"

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "json_record.h"
#include "mirel_platform/try.h"
#include "tarno_lib/edits/edit_frame.h"
#include "tarno_lib/edits/timeline_edits.h"

namespace tarno_lib::ai {
namespace {

using mirel_platform::fail_text;
using mirel_platform::Result;
using mirel_project::Trim;

// The length of the take covered by the cuts, overlaps counted once.
double cut_length(std::vector<Trim> cuts, double duration) {
  for (auto& cut : cuts) {
    cut.start = std::clamp(cut.start, 0.0, duration);
    cut.end = std::clamp(cut.end, cut.start, duration);
  }
  std::sort(cuts.begin(), cuts.end(), [](const Trim& a, const Trim& b) { return a.start < b.start; });
  double total = 0.0;
  double reach = 0.0;
  for (const auto& cut : cuts) {
    const double from = std::max(cut.start, reach);
    if (cut.end > from) total += cut.end - from;
    reach = std::max(reach, cut.end);
  }
  return total;
}

}  // namespace

std::string cuts_prompt(std::span<const TranscriptEntry> entries, double duration) {
  std::string prompt = fmt::format(
      "Transcript of a screen recording, {:.1f} seconds total.\n"
      "Each line is one caption cue: [start-end seconds] spoken text.\n\n",
      duration);
  for (const auto& entry : entries) prompt += transcript_line(entry);
  prompt +=
      "\nIdentify spans to CUT: dead time, long silences, wrong starts, rambling asides.\n"
      "Respond ONLY with JSON: {\"cuts\":[{\"start\":number,\"end\":number},...]} with times in seconds. Cut at "
      "most a third of the take. Never cut the first or last 0.5 seconds. Return {\"cuts\":[]} when nothing should "
      "go.";
  return prompt;
}

Result<std::vector<Trim>> read_cuts(std::string_view answer) {
  const auto found = extract_json(answer);
  if (!found) return fail_text(kBadResponse);
  nlohmann::json value;
  try {
    value = nlohmann::json::parse(*found);
  } catch (const nlohmann::json::exception&) {
    return fail_text(kBadResponse);
  }
  auto record = JsonRecord::of(value, 1);
  if (!record) return fail_text(kBadResponse);
  std::vector<Trim> spans;
  const nlohmann::json* cuts = record->field("cuts", 0);
  if (!cuts || cuts->is_null()) return spans;
  if (!cuts->is_array()) return fail_text(kBadResponse);
  for (const auto& item : *cuts) {
    auto cut = JsonRecord::of(item, 2);
    const nlohmann::json* start = cut ? cut->field("start", 0) : nullptr;
    const nlohmann::json* end = cut ? cut->field("end", 1) : nullptr;
    if (!start || !end || !start->is_number() || !end->is_number()) return fail_text(kBadResponse);
    spans.push_back({start->get<double>(), end->get<double>()});
  }
  return spans;
}

size_t add_capped_cuts(mirel_project::Project& project, std::span<const Trim> proposals) {
  const double duration = project.source.duration;
  const double limit = duration / 3.0;
  size_t added = 0;
  for (const auto& proposal : proposals) {
    std::vector<Trim> before = project.cuts;
    if (edits::add_proposed_cuts(project, std::span(&proposal, 1)) == 0) continue;
    if (duration > 0.0 && cut_length(project.cuts, duration) > limit + 1e-9) {
      project.cuts = std::move(before);
      continue;
    }
    ++added;
  }
  return added;
}

Result<edits::CutPlan> plan_ai_cuts(EngineCore& core, const AiConfig& config, const ChatTimeouts& timeouts) {
  struct Inputs {
    std::vector<TranscriptEntry> entries;
    double duration = 0.0;
  };
  const auto copied = TRY(core.take.copy([](const Take& take) {
    return Inputs{transcript_lines(take.project), take.project.source.duration};
  }));
  const Inputs& in = copied.value;
  if (in.entries.empty()) return fail_text(kNoCaptions);
  // A take without a known length is told the end of its last caption.
  const double duration = in.duration > 0.0 ? in.duration : in.entries.back().end;

  auto answer = TRY(chat_completion(config, "You are a precise video editor. You reply with JSON only, no prose.",
                                    cuts_prompt(in.entries, duration), 1500, timeouts));
  auto spans = TRY(read_cuts(answer));
  return edits::run_edit_on(core, copied.generation, "", edits::CameraPathAfter::Kept,
                            [&](mirel_project::Project& p) -> Result<edits::CutPlan> {
                              const size_t added = add_capped_cuts(p, spans);
                              return edits::CutPlan{p.cuts, added};
                            });
}

}  // namespace tarno_lib::ai
