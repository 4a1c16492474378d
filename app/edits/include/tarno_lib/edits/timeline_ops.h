#pragma once
// The engine's edits of the open take's output timeline: cuts, trim, speed regions and the cut
// plans from silence or from proposed spans. Each runs in the edit frame (edit_frame.h) and answers
// the changed list; without a take "#no-recording".

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "mirel_platform/result.h"
#include "mirel_project/editor_views.h"
#include "mirel_project/project.h"
#include "tarno_lib/engine/engine_core.h"

namespace tarno_lib::edits {

using CutList = std::vector<mirel_project::Trim>;
using SpeedList = std::vector<mirel_project::SpeedRegion>;

mirel_platform::Result<CutList> add_cut(EngineCore& core, double start, double end);
mirel_platform::Result<CutList> update_cut(EngineCore& core, size_t index, double start, double end);
mirel_platform::Result<CutList> delete_cut(EngineCore& core, size_t index);
mirel_platform::Status set_trim(EngineCore& core, double start, double end);
mirel_platform::Result<SpeedList> add_speed(EngineCore& core, double start, double end, double factor);
mirel_platform::Result<SpeedList> update_speed(EngineCore& core, size_t index, double start, double end, double factor);
mirel_platform::Result<SpeedList> delete_speed(EngineCore& core, size_t index);
mirel_platform::Status clear_speed(EngineCore& core);
mirel_platform::Result<SpeedList> auto_speed(EngineCore& core, double factor);

// The cut list after a plan and how many cuts it added.
struct CutPlan {
  CutList cuts;
  size_t added = 0;
};

// Loads the take's microphone track (else its first track) with its clean-up, finds its silences
// (shortest silence clamped to [0.2, 3] s, padding to [0, 1] s) and adds them as cuts in one step
// labelled "silence-cuts". Blocking: run it on the job pool. The take lock is not held while the
// track loads and is scanned; the result applies only to the take it started on, otherwise
// "#no-recording". "#captions-no-audio-track" when the take has no audio track.
mirel_platform::Result<CutPlan> plan_silence_cuts(EngineCore& core, double min_silence, double pad);

// Adds the proposed spans as cuts in one unlabelled step. With a generation, only to that take.
mirel_platform::Result<CutPlan> plan_ai_cuts(EngineCore& core, std::span<const mirel_project::Trim> proposals,
                                             std::optional<uint64_t> generation = std::nullopt);

// The editor's view of the open take.
mirel_platform::Result<mirel_project::ClipState> clip_state(EngineCore& core);

}  // namespace tarno_lib::edits
