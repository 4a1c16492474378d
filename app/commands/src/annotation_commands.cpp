// Wrappers of the annotation commands.

#include <string_view>
#include <tuple>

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

// The arguments of the annotation commands that are read from several keys.
template <Key x, Key y>
struct point {
  static Point read(Reader& in) { return Point{in.number(x.view()), in.number(y.view())}; }
};

struct rect {
  static mirel_project::Rect read(Reader& in) {
    return mirel_project::Rect{in.number("x"), in.number("y"), in.number("w"), in.number("h")};
  }
};

struct stroke_points {
  static std::vector<Point> read(Reader& in) {
    const auto read = in.points("points");
    std::vector<Point> points;
    points.reserve(read.size());
    for (const auto& [x, y] : read) points.push_back({x, y});
    return points;
  }
};

struct text_update {
  static edits::TextUpdate read(Reader& in) {
    edits::TextUpdate update;
    update.x = in.optional_number("x");
    update.y = in.optional_number("y");
    update.text = in.optional_text("text");
    update.font_size = in.optional_single("fontSize");
    update.bold = in.optional_flag("bold");
    update.italic = in.optional_flag("italic");
    update.background = in.optional_flag("background");
    update.font = in.optional_text("font");
    return update;
  }
};

// [{"kind": k, "id": n}, ...]
std::string pasted_list(const std::vector<edits::PastedAnnotation>& pasted) {
  std::string out = "[";
  for (const auto& p : pasted) {
    if (out.size() > 1) out += ',';
    out += fmt::format(R"({{"kind":"{}","id":{}}})", p.kind, p.id);
  }
  return out + "]";
}

Result<JsonText> paste_answer(EngineCore& core, std::vector<mirel_project::PasteItem> items, double at) {
  return json_text(edits::paste_annotations(core, items, at), pasted_list);
}

Result<JsonText> list_answer(EngineCore& core) {
  return json_text(edits::list_annotations(core), [](const edits::AnnotationLists& l) {
    return mirel_project::write_annotation_lists(l.texts, l.arrows, l.highlights, l.strokes);
  });
}

}  // namespace

std::span<const GroupEntry> annotation_commands() {
  using namespace arg;
  static constexpr GroupEntry kTable[] = {
      {"list_annotations", edit<list_answer>},
      {"add_text", edit<on_core(edits::add_text), text<"text">, number<"x">, number<"y">, number<"t">>},
      {"add_arrow", edit<on_core(edits::add_arrow), point<"fx", "fy">, point<"tx", "ty">, number<"t">>},
      {"add_box", edit<on_core(edits::add_box), constant<BoxLook::Box>, rect, number<"t">>},
      {"add_ellipse", edit<on_core(edits::add_box), constant<BoxLook::Ellipse>, rect, number<"t">>},
      {"add_highlighter", edit<on_core(edits::add_box), constant<BoxLook::Highlighter>, rect, number<"t">>},
      {"add_spotlight", edit<on_core(edits::add_box), constant<BoxLook::Spotlight>, rect, number<"t">>},
      {"add_mask", edit<on_core(edits::add_box), constant<BoxLook::Mask>, rect, number<"t">>},
      {"add_stroke", edit<on_core(edits::add_stroke), stroke_points, value<"color", mirel_project::read_color_arg>,
                          single<"thickness">, number<"t">>},
      {"update_text", edit<on_core(edits::update_text), integer<"id">, text_update>},
      {"update_box", edit<on_core(edits::update_box), integer<"id">, rect>},
      {"update_arrow", edit<on_core(edits::update_arrow), integer<"id">, point<"fx", "fy">, point<"tx", "ty">>},
      {"update_stroke", edit<on_core(edits::update_stroke), integer<"id">, stroke_points>},
      {"update_annotation_range",
       edit<on_core(edits::update_annotation_range), integer<"id">, number<"start">, number<"end">>},
      // Stored as f32: a number beyond its range is refused too.
      {"set_annotation_color",
       edit<on_core(edits::set_annotation_color), integer<"id">, single<"r">, single<"g">, single<"b">>},
      {"set_annotation_style", edit<on_core(edits::set_annotation_style), integer<"id">, optional_number<"thickness">,
                                    optional_flag<"filled">>},
      {"set_annotation_opacity", edit<on_core(edits::set_annotation_opacity), integer<"id">, number<"a">>},
      {"set_annotation_fades",
       edit<on_core(edits::set_annotation_fades), integer<"id">, number<"fadeIn">, number<"fadeOut">>},
      {"set_arrow_style", edit<on_core(edits::set_arrow_style), integer<"id">, text<"style">>},
      {"set_mask_style", edit<on_core(edits::set_mask_style), integer<"id">, text<"style">>},
      {"set_highlight_shape", edit<on_core(edits::set_highlight_shape), integer<"id">, flag<"ellipse">>},
      {"duplicate_annotation", edit<on_core(edits::duplicate_annotation), integer<"id">>},
      {"paste_annotations", edit<paste_answer, value<"items", mirel_project::read_paste_items>, number<"at">>},
      {"reorder_annotation", edit<on_core(edits::reorder_annotation), integer<"id">, text<"dir">>},
      {"delete_annotation", edit<on_core(edits::delete_annotation), integer<"id">, optional_text<"tag">>},
  };
  return kTable;
}

}  // namespace tarno_lib::commands
