#pragma once
// AI cut planning: the chat-completions service reads the take's timed transcript and proposes
// spans to cut; they are added as cuts in one undo step, only to the take the plan started on.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mirel_platform/result.h"
#include "mirel_project/project.h"
#include "tarno_lib/ai/ai_client.h"
#include "tarno_lib/ai/transcript.h"
#include "tarno_lib/edits/timeline_ops.h"
#include "tarno_lib/engine/engine_core.h"

namespace tarno_lib::ai {

// The user text: the take's duration with one decimal, then one line per entry and the rules.
std::string cuts_prompt(std::span<const TranscriptEntry> entries, double duration);
// The Cuts record in a model's answer ({"cuts":[{"start":n,"end":n}]}, {} or a positional form);
// "#ai-bad-response" for anything else, a bare array of spans too.
mirel_platform::Result<std::vector<mirel_project::Trim>> read_cuts(std::string_view answer);

// Adds the proposals as the edit module does (clamped into the kept range, ordered, shorter than
// 0.3 s or already cut dropped), and also drops every proposal that would take the cut part of
// the take past a third of its duration. The number added.
size_t add_capped_cuts(mirel_project::Project& project, std::span<const mirel_project::Trim> proposals);

// The command plan_ai_cuts after the settings and the Engine guard: the cut list and the number
// added, "#no-recording", "#captions-none-in-range" or the request's error. Blocking: run it on
// the job pool.
mirel_platform::Result<edits::CutPlan> plan_ai_cuts(EngineCore& core, const AiConfig& config,
                                                    const ChatTimeouts& timeouts = {});

}  // namespace tarno_lib::ai
