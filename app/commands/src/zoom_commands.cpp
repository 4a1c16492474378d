// Wrappers of the zoom commands.

#include <algorithm>

#include "groups.h"
#include "mirel_project/editor_views.h"
#include "mirel_zoom/edit.h"
#include "tarno_lib/edits/zoom_ops.h"

namespace tarno_lib::commands {
namespace {

using mirel_desktop::JsonText;
using mirel_platform::Result;
using mirel_project::ZoomMode;

Result<JsonText> zoom_list(const Result<edits::ZoomList>& zooms) {
  return json_text(zooms, mirel_project::write_zoom_list);
}

double clamp(double v, double lo, double hi) { return std::min(std::max(v, lo), hi); }

void add_zoom(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  double t = in.number("t");
  auto core = in.guard(engine);
  if (!core) return;
  answer(call, zoom_list(edits::add_zoom(*core, t, ZoomMode{}, std::nullopt)));
}

void add_zoom_aimed(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  double t = in.number("t"), x = in.number("x"), y = in.number("y"), amount = in.number("amount");
  auto core = in.guard(engine);
  if (!core) return;
  const ZoomMode aimed{ZoomMode::Manual{{clamp(x, 0, 1), clamp(y, 0, 1)}}};
  answer(call, zoom_list(edits::add_zoom(*core, t, aimed, clamp(amount, 1.2, 4.0))));
}

void update_zoom(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  size_t index = in.index("index");
  double start = in.number("start"), end = in.number("end"), amount = in.number("amount");
  auto core = in.guard(engine);
  if (!core) return;
  answer(call, zoom_list(edits::update_zoom(*core, index, start, end, amount)));
}

void set_zoom_focus(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  size_t index = in.index("index");
  auto x = in.optional_number("x");
  auto y = in.optional_number("y");
  auto core = in.guard(engine);
  if (!core) return;
  const ZoomMode focus = x && y ? ZoomMode{ZoomMode::Manual{{*x, *y}}} : ZoomMode{};
  answer(call, zoom_list(edits::set_zoom_focus(*core, index, focus)));
}

void set_zoom_style(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  size_t index = in.index("index");
  std::string text = in.text("style");
  auto style = mirel_zoom::edit::parse_zoom_style(text);
  if (!in.failed() && !style) in.refuse("unknown zoom style: " + text);
  auto core = in.guard(engine);
  if (!core) return;
  answer(call, zoom_list(edits::set_zoom_style(*core, index, *style)));
}

void delete_zoom(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  size_t index = in.index("index");
  auto core = in.guard(engine);
  if (!core) return;
  answer(call, zoom_list(edits::delete_zoom(*core, index)));
}

void plan_zoom_auto(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  double amount = in.number("amount");
  auto core = in.guard(engine);
  if (!core) return;
  answer(call, zoom_list(edits::plan_zoom_auto(*core, amount)));
}

}  // namespace

std::span<const GroupEntry> zoom_commands() {
  static constexpr GroupEntry kTable[] = {
      {"add_zoom", add_zoom},
      {"add_zoom_aimed", add_zoom_aimed},
      {"update_zoom", update_zoom},
      {"set_zoom_focus", set_zoom_focus},
      {"set_zoom_style", set_zoom_style},
      {"delete_zoom", delete_zoom},
      {"plan_zoom_auto", plan_zoom_auto},
  };
  return kTable;
}

}  // namespace tarno_lib::commands
