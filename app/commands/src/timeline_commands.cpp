// Wrappers of the cuts, trim, speed and history commands.

#include <fmt/format.h>

#include "groups.h"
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

void add_cut(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  double start = in.number("start"), end = in.number("end");
  auto core = in.guard(engine);
  if (!core) return;
  answer(call, cut_list(edits::add_cut(*core, start, end)));
}

void update_cut(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  size_t index = in.index("index");
  double start = in.number("start"), end = in.number("end");
  auto core = in.guard(engine);
  if (!core) return;
  answer(call, cut_list(edits::update_cut(*core, index, start, end)));
}

void delete_cut(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  size_t index = in.index("index");
  auto core = in.guard(engine);
  if (!core) return;
  answer(call, cut_list(edits::delete_cut(*core, index)));
}

void plan_silence_cuts(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  const double min_silence = in.optional_integer("minSilenceMs").value_or(500) / 1000.0;
  const double pad = in.optional_integer("padMs").value_or(120) / 1000.0;
  auto core = in.guard(engine);
  if (!core) return;
  auto runtime = runtime_of(call);
  if (!runtime) return call.resolver.reject(state_not_managed_text("runtime", call.command));
  // Loading and scanning a long track is long work.
  runtime->spawn_blocking([core, min_silence, pad, call = std::move(call)]() mutable {
    answer(call, cut_plan(edits::plan_silence_cuts(*core, min_silence, pad)));
  });
}

void set_trim(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  double start = in.number("start"), end = in.number("end");
  auto core = in.guard(engine);
  if (!core) return;
  answer(call, edits::set_trim(*core, start, end));
}

void add_speed(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  double start = in.number("start"), end = in.number("end"), factor = in.number("factor");
  auto core = in.guard(engine);
  if (!core) return;
  answer(call, speed_list(edits::add_speed(*core, start, end, factor)));
}

void update_speed(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  size_t index = in.index("index");
  double start = in.number("start"), end = in.number("end"), factor = in.number("factor");
  auto core = in.guard(engine);
  if (!core) return;
  answer(call, speed_list(edits::update_speed(*core, index, start, end, factor)));
}

void delete_speed(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  size_t index = in.index("index");
  auto core = in.guard(engine);
  if (!core) return;
  answer(call, speed_list(edits::delete_speed(*core, index)));
}

void auto_speed(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  double factor = in.number("factor");
  auto core = in.guard(engine);
  if (!core) return;
  answer(call, speed_list(edits::auto_speed(*core, factor)));
}

void clear_speed(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  auto core = in.guard(engine);
  if (!core) return;
  answer(call, edits::clear_speed(*core));
}

void clip_state(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  auto core = in.guard(engine);
  if (!core) return;
  answer(call, json_text(edits::clip_state(*core), mirel_project::write_clip_state));
}

// All four of x, y, w, h, or none to reset; answers the clip state with the new crop.
void set_crop(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  auto x = in.optional_number("x"), y = in.optional_number("y"), w = in.optional_number("w"),
       h = in.optional_number("h");
  const int given = int(x.has_value()) + int(y.has_value()) + int(w.has_value()) + int(h.has_value());
  if (given != 0 && given != 4) in.refuse("set_crop: provide all of x, y, w, h, or none to reset");
  auto core = in.guard(engine);
  if (!core) return;
  std::optional<mirel_project::CropRect> crop;
  if (given == 4) crop = mirel_project::CropRect{*x, *y, *w, *h};
  if (auto done = edits::set_crop(*core, crop); !done) return answer(call, done);
  answer(call, json_text(edits::clip_state(*core), mirel_project::write_clip_state));
}

void undo(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  auto core = in.guard(engine);
  if (!core) return;
  answer(call, Result<bool>(edits::undo(*core)));
}

void redo(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  auto core = in.guard(engine);
  if (!core) return;
  answer(call, Result<bool>(edits::redo(*core)));
}

}  // namespace

std::span<const GroupEntry> timeline_commands() {
  static constexpr GroupEntry kTable[] = {
      {"add_cut", add_cut},
      {"update_cut", update_cut},
      {"delete_cut", delete_cut},
      {"plan_silence_cuts", plan_silence_cuts},
      {"set_trim", set_trim},
      {"add_speed", add_speed},
      {"update_speed", update_speed},
      {"delete_speed", delete_speed},
      {"auto_speed", auto_speed},
      {"clear_speed", clear_speed},
      {"set_crop", set_crop},
      {"clip_state", clip_state},
      {"undo", undo},
      {"redo", redo},
  };
  return kTable;
}

}  // namespace tarno_lib::commands
