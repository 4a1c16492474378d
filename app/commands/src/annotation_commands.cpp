// Wrappers of the annotation commands.

#include "groups.h"

namespace tarno_lib::commands {
namespace {

void add_box(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  double x = in.number("x"), y = in.number("y"), w = in.number("w"), h = in.number("h"), t = in.number("t");
  auto core = in.guard(engine);
  if (!core) return;
  answer(call, edit_not_built(*core, call.command, x, y, w, h, t));
}

void add_text(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  auto text = in.text("text");
  double x = in.number("x"), y = in.number("y"), t = in.number("t");
  auto core = in.guard(engine);
  if (!core) return;
  answer(call, edit_not_built(*core, call.command, text, x, y, t));
}

void add_arrow(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  double fx = in.number("fx"), fy = in.number("fy"), tx = in.number("tx"), ty = in.number("ty"), t = in.number("t");
  auto core = in.guard(engine);
  if (!core) return;
  answer(call, edit_not_built(*core, call.command, fx, fy, tx, ty, t));
}

void set_annotation_opacity(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  uint32_t id = in.integer("id");
  double a = in.number("a");
  auto core = in.guard(engine);
  if (!core) return;
  answer(call, edit_not_built(*core, call.command, id, a));
}

void update_annotation_range(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  uint32_t id = in.integer("id");
  double start = in.number("start"), end = in.number("end");
  auto core = in.guard(engine);
  if (!core) return;
  answer(call, edit_not_built(*core, call.command, id, start, end));
}

}  // namespace

std::span<const GroupEntry> annotation_commands() {
  static constexpr GroupEntry kTable[] = {
      {"list_annotations", not_available},
      {"add_text", add_text},
      {"add_arrow", add_arrow},
      {"add_box", add_box},
      {"add_ellipse", not_available},
      {"add_highlighter", not_available},
      {"add_spotlight", not_available},
      {"add_mask", not_available},
      {"add_stroke", not_available},
      {"update_text", not_available},
      {"update_box", not_available},
      {"update_arrow", not_available},
      {"update_stroke", not_available},
      {"update_annotation_range", update_annotation_range},
      {"set_annotation_color", not_available},
      {"set_annotation_style", not_available},
      {"set_annotation_opacity", set_annotation_opacity},
      {"set_annotation_fades", not_available},
      {"set_arrow_style", not_available},
      {"set_mask_style", not_available},
      {"set_highlight_shape", not_available},
      {"duplicate_annotation", not_available},
      {"paste_annotations", not_available},
      {"reorder_annotation", not_available},
      {"delete_annotation", not_available},
  };
  return kTable;
}

}  // namespace tarno_lib::commands
