#include "tarno_lib/edits/timeline_ops.h"

#include <algorithm>

#include <fmt/format.h>

#include "mirel_audio/silence.h"
#include "mirel_platform/try.h"
#include "tarno_lib/audio/take_audio.h"
#include "tarno_lib/edits/edit_frame.h"
#include "tarno_lib/edits/timeline_edits.h"

namespace tarno_lib::edits {

using mirel_platform::Result;
using mirel_platform::Status;
using mirel_project::Project;

namespace {

template <class Change>
Result<CutList> cut_edit(EngineCore& core, std::string_view label, Change&& change) {
  return run_edit(core, label, CameraPathAfter::Kept, [&](Project& p) -> Result<CutList> {
    TRY(change(p));
    return p.cuts;
  });
}

template <class Change>
Result<SpeedList> speed_edit(EngineCore& core, std::string_view label, Change&& change) {
  return run_edit(core, label, CameraPathAfter::Kept, [&](Project& p) -> Result<SpeedList> {
    TRY(change(p));
    return p.speed_regions;
  });
}

// The track silence planning scans: the first microphone track, else the first track.
std::optional<mirel_project::AudioTrack> silence_track(const Project& p) {
  const auto mic = std::find_if(p.audio.begin(), p.audio.end(),
                                [](const auto& t) { return t.kind == mirel_project::AudioSource::mic; });
  if (mic != p.audio.end()) return *mic;
  if (!p.audio.empty()) return p.audio.front();
  return std::nullopt;
}

}  // namespace

Result<CutList> add_cut(EngineCore& core, double start, double end) {
  return cut_edit(core, "", [&](Project& p) {
    edits::add_cut(p, start, end);
    return Status{};
  });
}

Result<CutList> update_cut(EngineCore& core, size_t index, double start, double end) {
  return cut_edit(core, fmt::format("cut:{}", index),
                  [&](Project& p) { return edits::update_cut(p, index, start, end); });
}

Result<CutList> delete_cut(EngineCore& core, size_t index) {
  return cut_edit(core, "", [&](Project& p) { return edits::delete_cut(p, index); });
}

Status set_trim(EngineCore& core, double start, double end) {
  return run_edit(core, "trim", CameraPathAfter::Kept, [&](Project& p) { return edits::set_trim(p, start, end); });
}

Result<SpeedList> add_speed(EngineCore& core, double start, double end, double factor) {
  return speed_edit(core, "", [&](Project& p) {
    edits::add_speed(p, start, end, factor);
    return Status{};
  });
}

Result<SpeedList> update_speed(EngineCore& core, size_t index, double start, double end, double factor) {
  return speed_edit(core, fmt::format("speed:{}", index),
                    [&](Project& p) { return edits::update_speed(p, index, start, end, factor); });
}

Result<SpeedList> delete_speed(EngineCore& core, size_t index) {
  return speed_edit(core, "", [&](Project& p) { return edits::delete_speed(p, index); });
}

Status clear_speed(EngineCore& core) {
  return run_edit(core, "", CameraPathAfter::Kept, [](Project& p) {
    edits::clear_speed(p);
    return Status{};
  });
}

Result<SpeedList> auto_speed(EngineCore& core, double factor) {
  return speed_edit(core, "", [&](Project& p) {
    edits::auto_speed(p, factor);
    return Status{};
  });
}

Result<CutPlan> plan_silence_cuts(EngineCore& core, double min_silence, double pad) {
  auto chosen = TRY(core.take.copy([](const Take& t) { return silence_track(t.project); }));
  if (!chosen.value) return mirel_platform::fail_text("#captions-no-audio-track");
  const mirel_project::AudioTrack track = *chosen.value;
  const auto folder = core.take_dir.get();
  if (!folder) return mirel_platform::fail_text(kNoRecording);

  auto pcm = TRY(audio::load_track(*folder, track));
  mirel_audio::SilenceParams params;
  params.min_silence = std::min(std::max(min_silence, 0.2), 3.0);
  params.padding = std::min(std::max(pad, 0.0), 1.0);
  params.window = 0.03;
  params.abs_threshold = 0.003f;
  params.noise_factor = 3.0f;
  const auto silent = mirel_audio::detect_silence(pcm, params);

  return run_edit_on(core, chosen.generation, "silence-cuts", CameraPathAfter::Kept,
                     [&](Project& p) -> Result<CutPlan> {
                       const size_t added = add_silence_cuts(p, silent, track.offset);
                       return CutPlan{p.cuts, added};
                     });
}

Result<CutPlan> plan_ai_cuts(EngineCore& core, std::span<const mirel_project::Trim> proposals,
                             std::optional<uint64_t> generation) {
  const auto change = [&](Project& p) -> Result<CutPlan> {
    const size_t added = add_proposed_cuts(p, proposals);
    return CutPlan{p.cuts, added};
  };
  if (generation) return run_edit_on(core, *generation, "", CameraPathAfter::Kept, change);
  return run_edit(core, "", CameraPathAfter::Kept, change);
}

Result<mirel_project::ClipState> clip_state(EngineCore& core) {
  return read_project(core, [](const Project& p) { return mirel_project::clip_state_of(p); });
}

}  // namespace tarno_lib::edits
