// Wrappers of the annotation commands.

#include <fmt/format.h>

#include "groups.h"
#include "mirel_project/editor_views.h"
#include "tarno_lib/edits/annotation_ops.h"

namespace tarno_lib::commands {
namespace {

using edits::BoxLook;
using edits::Point;
using mirel_desktop::JsonText;
using mirel_platform::Result;

std::vector<Point> points_of(const std::vector<std::pair<double, double>>& read) {
  std::vector<Point> points;
  points.reserve(read.size());
  for (const auto& [x, y] : read) points.push_back({x, y});
  return points;
}

void add_text(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  auto text = in.text("text");
  double x = in.number("x"), y = in.number("y"), t = in.number("t");
  auto core = in.guard(engine);
  if (!core) return;
  answer(call, edits::add_text(*core, std::move(text), x, y, t));
}

void add_arrow(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  double fx = in.number("fx"), fy = in.number("fy"), tx = in.number("tx"), ty = in.number("ty"), t = in.number("t");
  auto core = in.guard(engine);
  if (!core) return;
  answer(call, edits::add_arrow(*core, {fx, fy}, {tx, ty}, t));
}

template <BoxLook look>
void add_box(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  double x = in.number("x"), y = in.number("y"), w = in.number("w"), h = in.number("h"), t = in.number("t");
  auto core = in.guard(engine);
  if (!core) return;
  answer(call, edits::add_box(*core, look, {x, y, w, h}, t));
}

void add_stroke(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  auto points = points_of(in.points("points"));
  auto color = in.value("color", mirel_project::read_color_arg);
  float thickness = in.single("thickness");
  double t = in.number("t");
  auto core = in.guard(engine);
  if (!core) return;
  answer(call, edits::add_stroke(*core, std::move(points), color, thickness, t));
}

void update_text(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  uint32_t id = in.integer("id");
  edits::TextUpdate update;
  update.x = in.optional_number("x");
  update.y = in.optional_number("y");
  update.text = in.optional_text("text");
  update.font_size = in.optional_single("fontSize");
  update.bold = in.optional_flag("bold");
  update.italic = in.optional_flag("italic");
  update.background = in.optional_flag("background");
  update.font = in.optional_text("font");
  auto core = in.guard(engine);
  if (!core) return;
  answer(call, edits::update_text(*core, id, update));
}

void update_box(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  uint32_t id = in.integer("id");
  double x = in.number("x"), y = in.number("y"), w = in.number("w"), h = in.number("h");
  auto core = in.guard(engine);
  if (!core) return;
  answer(call, edits::update_box(*core, id, {x, y, w, h}));
}

void update_arrow(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  uint32_t id = in.integer("id");
  double fx = in.number("fx"), fy = in.number("fy"), tx = in.number("tx"), ty = in.number("ty");
  auto core = in.guard(engine);
  if (!core) return;
  answer(call, edits::update_arrow(*core, id, {fx, fy}, {tx, ty}));
}

void update_stroke(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  uint32_t id = in.integer("id");
  auto points = points_of(in.points("points"));
  auto core = in.guard(engine);
  if (!core) return;
  answer(call, edits::update_stroke(*core, id, std::move(points)));
}

void update_annotation_range(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  uint32_t id = in.integer("id");
  double start = in.number("start"), end = in.number("end");
  auto core = in.guard(engine);
  if (!core) return;
  answer(call, edits::update_annotation_range(*core, id, start, end));
}

void set_annotation_color(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  uint32_t id = in.integer("id");
  // Stored as f32: a number beyond its range is refused too.
  float r = in.single("r"), g = in.single("g"), b = in.single("b");
  auto core = in.guard(engine);
  if (!core) return;
  answer(call, edits::set_annotation_color(*core, id, r, g, b));
}

void set_annotation_style(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  uint32_t id = in.integer("id");
  auto thickness = in.optional_number("thickness");
  auto filled = in.optional_flag("filled");
  auto core = in.guard(engine);
  if (!core) return;
  answer(call, edits::set_annotation_style(*core, id, thickness, filled));
}

void set_annotation_opacity(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  uint32_t id = in.integer("id");
  double a = in.number("a");
  auto core = in.guard(engine);
  if (!core) return;
  answer(call, edits::set_annotation_opacity(*core, id, a));
}

void set_annotation_fades(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  uint32_t id = in.integer("id");
  double fade_in = in.number("fadeIn"), fade_out = in.number("fadeOut");
  auto core = in.guard(engine);
  if (!core) return;
  answer(call, edits::set_annotation_fades(*core, id, fade_in, fade_out));
}

void set_arrow_style(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  uint32_t id = in.integer("id");
  auto style = in.text("style");
  auto core = in.guard(engine);
  if (!core) return;
  answer(call, edits::set_arrow_style(*core, id, style));
}

void set_mask_style(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  uint32_t id = in.integer("id");
  auto style = in.text("style");
  auto core = in.guard(engine);
  if (!core) return;
  answer(call, edits::set_mask_style(*core, id, style));
}

void set_highlight_shape(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  uint32_t id = in.integer("id");
  bool ellipse = in.flag("ellipse");
  auto core = in.guard(engine);
  if (!core) return;
  answer(call, edits::set_highlight_shape(*core, id, ellipse));
}

void duplicate_annotation(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  uint32_t id = in.integer("id");
  auto core = in.guard(engine);
  if (!core) return;
  answer(call, edits::duplicate_annotation(*core, id));
}

// [{"kind": k, "id": n}, ...]
std::string pasted_list(const std::vector<edits::PastedAnnotation>& pasted) {
  std::string out = "[";
  for (const auto& p : pasted) {
    if (out.size() > 1) out += ',';
    out += fmt::format(R"({{"kind":"{}","id":{}}})", p.kind, p.id);
  }
  return out + "]";
}

void paste_annotations(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  auto items = in.value("items", mirel_project::read_paste_items);
  double at = in.number("at");
  auto core = in.guard(engine);
  if (!core) return;
  answer(call, json_text(edits::paste_annotations(*core, items, at), pasted_list));
}

void reorder_annotation(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  uint32_t id = in.integer("id");
  auto dir = in.text("dir");
  auto core = in.guard(engine);
  if (!core) return;
  answer(call, edits::reorder_annotation(*core, id, dir));
}

void delete_annotation(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  uint32_t id = in.integer("id");
  auto tag = in.optional_text("tag");
  auto core = in.guard(engine);
  if (!core) return;
  answer(call, edits::delete_annotation(*core, id, std::move(tag)));
}

void list_annotations(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  auto core = in.guard(engine);
  if (!core) return;
  answer(call, json_text(edits::list_annotations(*core), [](const edits::AnnotationLists& l) {
           return mirel_project::write_annotation_lists(l.texts, l.arrows, l.highlights, l.strokes);
         }));
}

}  // namespace

std::span<const GroupEntry> annotation_commands() {
  static constexpr GroupEntry kTable[] = {
      {"list_annotations", list_annotations},
      {"add_text", add_text},
      {"add_arrow", add_arrow},
      {"add_box", add_box<BoxLook::Box>},
      {"add_ellipse", add_box<BoxLook::Ellipse>},
      {"add_highlighter", add_box<BoxLook::Highlighter>},
      {"add_spotlight", add_box<BoxLook::Spotlight>},
      {"add_mask", add_box<BoxLook::Mask>},
      {"add_stroke", add_stroke},
      {"update_text", update_text},
      {"update_box", update_box},
      {"update_arrow", update_arrow},
      {"update_stroke", update_stroke},
      {"update_annotation_range", update_annotation_range},
      {"set_annotation_color", set_annotation_color},
      {"set_annotation_style", set_annotation_style},
      {"set_annotation_opacity", set_annotation_opacity},
      {"set_annotation_fades", set_annotation_fades},
      {"set_arrow_style", set_arrow_style},
      {"set_mask_style", set_mask_style},
      {"set_highlight_shape", set_highlight_shape},
      {"duplicate_annotation", duplicate_annotation},
      {"paste_annotations", paste_annotations},
      {"reorder_annotation", reorder_annotation},
      {"delete_annotation", delete_annotation},
  };
  return kTable;
}

}  // namespace tarno_lib::commands
