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

std::vector<Point> points_of(const std::vector<std::pair<double, double>>& read) {
  std::vector<Point> points;
  points.reserve(read.size());
  for (const auto& [x, y] : read) points.push_back({x, y});
  return points;
}

// The body of every annotation command: the engine, then the arguments `read` gives as a tuple (a
// braced list, so they are read left to right, in the command's reading order), the Engine guard,
// and one operation over the core with them.
template <class Read, class Answer, class... Params>
void run_edit(Invoke& call, Read&& read, Answer (*operation)(EngineCore&, Params...)) {
  Reader in(call);
  auto engine = in.engine();
  auto args = read(in);
  auto core = in.guard(engine);
  if (!core) return;
  answer(call, std::apply([&](auto&&... arg) { return operation(*core, std::move(arg)...); }, std::move(args)));
}

Point point(Reader& in, std::string_view x, std::string_view y) { return Point{in.number(x), in.number(y)}; }

mirel_project::Rect rect(Reader& in) {
  return mirel_project::Rect{in.number("x"), in.number("y"), in.number("w"), in.number("h")};
}

void add_text(Invoke&& call) {
  run_edit(
      call,
      [](Reader& in) {
        return std::tuple{in.text("text"), in.number("x"), in.number("y"), in.number("t")};
      },
      edits::add_text);
}

void add_arrow(Invoke&& call) {
  run_edit(
      call,
      [](Reader& in) {
        return std::tuple{point(in, "fx", "fy"), point(in, "tx", "ty"), in.number("t")};
      },
      edits::add_arrow);
}

template <BoxLook look>
void add_box(Invoke&& call) {
  run_edit(
      call,
      [](Reader& in) {
        return std::tuple{look, rect(in), in.number("t")};
      },
      edits::add_box);
}

void add_stroke(Invoke&& call) {
  run_edit(
      call,
      [](Reader& in) {
        return std::tuple{points_of(in.points("points")), in.value("color", mirel_project::read_color_arg),
                          in.single("thickness"), in.number("t")};
      },
      edits::add_stroke);
}

void update_text(Invoke&& call) {
  run_edit(
      call,
      [](Reader& in) {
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
        return std::tuple{id, std::move(update)};
      },
      edits::update_text);
}

void update_box(Invoke&& call) {
  run_edit(
      call,
      [](Reader& in) {
        return std::tuple{in.integer("id"), rect(in)};
      },
      edits::update_box);
}

void update_arrow(Invoke&& call) {
  run_edit(
      call,
      [](Reader& in) {
        return std::tuple{in.integer("id"), point(in, "fx", "fy"), point(in, "tx", "ty")};
      },
      edits::update_arrow);
}

void update_stroke(Invoke&& call) {
  run_edit(
      call,
      [](Reader& in) {
        return std::tuple{in.integer("id"), points_of(in.points("points"))};
      },
      edits::update_stroke);
}

void update_annotation_range(Invoke&& call) {
  run_edit(
      call,
      [](Reader& in) {
        return std::tuple{in.integer("id"), in.number("start"), in.number("end")};
      },
      edits::update_annotation_range);
}

void set_annotation_color(Invoke&& call) {
  // Stored as f32: a number beyond its range is refused too.
  run_edit(
      call,
      [](Reader& in) {
        return std::tuple{in.integer("id"), in.single("r"), in.single("g"), in.single("b")};
      },
      edits::set_annotation_color);
}

void set_annotation_style(Invoke&& call) {
  run_edit(
      call,
      [](Reader& in) {
        return std::tuple{in.integer("id"), in.optional_number("thickness"), in.optional_flag("filled")};
      },
      edits::set_annotation_style);
}

void set_annotation_opacity(Invoke&& call) {
  run_edit(
      call,
      [](Reader& in) {
        return std::tuple{in.integer("id"), in.number("a")};
      },
      edits::set_annotation_opacity);
}

void set_annotation_fades(Invoke&& call) {
  run_edit(
      call,
      [](Reader& in) {
        return std::tuple{in.integer("id"), in.number("fadeIn"), in.number("fadeOut")};
      },
      edits::set_annotation_fades);
}

void set_arrow_style(Invoke&& call) {
  run_edit(
      call,
      [](Reader& in) {
        return std::tuple{in.integer("id"), in.text("style")};
      },
      edits::set_arrow_style);
}

void set_mask_style(Invoke&& call) {
  run_edit(
      call,
      [](Reader& in) {
        return std::tuple{in.integer("id"), in.text("style")};
      },
      edits::set_mask_style);
}

void set_highlight_shape(Invoke&& call) {
  run_edit(
      call,
      [](Reader& in) {
        return std::tuple{in.integer("id"), in.flag("ellipse")};
      },
      edits::set_highlight_shape);
}

void duplicate_annotation(Invoke&& call) {
  run_edit(
      call, [](Reader& in) { return std::tuple{in.integer("id")}; }, edits::duplicate_annotation);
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

Result<JsonText> paste_answer(EngineCore& core, std::vector<mirel_project::PasteItem> items, double at) {
  return json_text(edits::paste_annotations(core, items, at), pasted_list);
}

void paste_annotations(Invoke&& call) {
  run_edit(
      call,
      [](Reader& in) {
        return std::tuple{in.value("items", mirel_project::read_paste_items), in.number("at")};
      },
      paste_answer);
}

void reorder_annotation(Invoke&& call) {
  run_edit(
      call,
      [](Reader& in) {
        return std::tuple{in.integer("id"), in.text("dir")};
      },
      edits::reorder_annotation);
}

void delete_annotation(Invoke&& call) {
  run_edit(
      call,
      [](Reader& in) {
        return std::tuple{in.integer("id"), in.optional_text("tag")};
      },
      edits::delete_annotation);
}

Result<JsonText> list_answer(EngineCore& core) {
  return json_text(edits::list_annotations(core), [](const edits::AnnotationLists& l) {
    return mirel_project::write_annotation_lists(l.texts, l.arrows, l.highlights, l.strokes);
  });
}

void list_annotations(Invoke&& call) {
  run_edit(
      call, [](Reader&) { return std::tuple{}; }, list_answer);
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
