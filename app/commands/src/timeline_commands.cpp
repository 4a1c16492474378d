// Wrappers of the cuts, trim, speed and history commands.

#include <fmt/format.h>

#include "groups.h"
#include "mirel_platform/try.h"
#include "mirel_project/editor_views.h"
#include "tarno_lib/edits/edit_frame.h"
#include "tarno_lib/edits/look_ops.h"
#include "tarno_lib/edits/timeline_ops.h"

namespace tarno_lib::commands {

mirel_platform::Result<mirel_desktop::JsonText> cut_plan(const mirel_platform::Result<edits::CutPlan>& plan) {
  return json_text(plan, [](const edits::CutPlan& p) {
    return fmt::format(R"({{"cuts":{},"added":{}}})", mirel_project::write_cut_list(p.cuts), p.added);
  });
}

namespace {

using mirel_desktop::JsonText;
using mirel_platform::Result;

Result<JsonText> cut_list(const Result<edits::CutList>& cuts) { return json_text(cuts, mirel_project::write_cut_list); }

Result<JsonText> speed_list(const Result<edits::SpeedList>& regions) {
  return json_text(regions, mirel_project::write_speed_list);
}

Result<JsonText> clip_state(EngineCore& core) {
  return json_text(edits::clip_state(core), mirel_project::write_clip_state);
}

// All four of x, y, w, h, or none to reset.
struct crop {
  static std::optional<mirel_project::CropRect> read(Reader& in) {
    auto x = in.optional_number("x"), y = in.optional_number("y"), w = in.optional_number("w"),
         h = in.optional_number("h");
    const int given = int(x.has_value()) + int(y.has_value()) + int(w.has_value()) + int(h.has_value());
    if (given != 0 && given != 4) in.refuse("set_crop: provide all of x, y, w, h, or none to reset");
    if (given != 4) return std::nullopt;
    return mirel_project::CropRect{*x, *y, *w, *h};
  }
};

// Answers the clip state with the new crop.
Result<JsonText> set_crop(EngineCore& core, std::optional<mirel_project::CropRect> crop) {
  TRY(edits::set_crop(core, crop));
  return clip_state(core);
}

// Whether there was a step to undo or redo.
Result<bool> stepped(bool done) { return done; }

// Loading and scanning a long track is long work: the job pool's.
Result<JsonText> plan_silence_cuts(EngineCore& core, std::optional<uint32_t> min_silence_ms,
                                   std::optional<uint32_t> pad_ms) {
  return cut_plan(edits::plan_silence_cuts(core, min_silence_ms.value_or(500) / 1000.0, pad_ms.value_or(120) / 1000.0));
}

}  // namespace

std::span<const GroupEntry> timeline_commands() {
  using namespace arg;
  static constexpr GroupEntry kTable[] = {
      {"add_cut", edit_as<cut_list, edits::add_cut, number<"start">, number<"end">>},
      {"update_cut", edit_as<cut_list, edits::update_cut, index<"index">, number<"start">, number<"end">>},
      {"delete_cut", edit_as<cut_list, edits::delete_cut, index<"index">>},
      {"plan_silence_cuts",
       edit_on_job_pool<plan_silence_cuts, optional_integer<"minSilenceMs">, optional_integer<"padMs">>},
      {"set_trim", edit<edits::set_trim, number<"start">, number<"end">>},
      {"add_speed", edit_as<speed_list, edits::add_speed, number<"start">, number<"end">, number<"factor">>},
      {"update_speed",
       edit_as<speed_list, edits::update_speed, index<"index">, number<"start">, number<"end">, number<"factor">>},
      {"delete_speed", edit_as<speed_list, edits::delete_speed, index<"index">>},
      {"auto_speed", edit_as<speed_list, edits::auto_speed, number<"factor">>},
      {"clear_speed", edit<edits::clear_speed>},
      {"set_crop", edit<set_crop, crop>},
      {"clip_state", edit<clip_state>},
      {"undo", edit_as<stepped, edits::undo>},
      {"redo", edit_as<stepped, edits::redo>},
  };
  return kTable;
}

}  // namespace tarno_lib::commands
