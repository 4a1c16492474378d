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

Result<edits::ZoomList> add_zoom(EngineCore& core, double t) {
  return edits::add_zoom(core, t, ZoomMode{}, std::nullopt);
}

Result<edits::ZoomList> add_zoom_aimed(EngineCore& core, double t, double x, double y, double amount) {
  const ZoomMode aimed{ZoomMode::Manual{{clamp(x, 0, 1), clamp(y, 0, 1)}}};
  return edits::add_zoom(core, t, aimed, clamp(amount, 1.2, 4.0));
}

// The point x, y, or the automatic focus without both.
struct focus {
  static ZoomMode read(Reader& in) {
    auto x = in.optional_number("x");
    auto y = in.optional_number("y");
    return x && y ? ZoomMode{ZoomMode::Manual{{*x, *y}}} : ZoomMode{};
  }
};

struct zoom_style {
  static mirel_project::ZoomStyle read(Reader& in) {
    std::string text = in.text("style");
    auto style = mirel_zoom::edit::parse_zoom_style(text);
    if (!in.failed() && !style) in.refuse("unknown zoom style: " + text);
    return style.value_or(mirel_project::ZoomStyle{});
  }
};

}  // namespace

std::span<const GroupEntry> zoom_commands() {
  using namespace arg;
  static constexpr GroupEntry kTable[] = {
      {"add_zoom", edit_as<zoom_list, add_zoom, number<"t">>},
      {"add_zoom_aimed", edit_as<zoom_list, add_zoom_aimed, number<"t">, number<"x">, number<"y">, number<"amount">>},
      {"update_zoom",
       edit_as<zoom_list, edits::update_zoom, index<"index">, number<"start">, number<"end">, number<"amount">>},
      {"set_zoom_focus", edit_as<zoom_list, edits::set_zoom_focus, index<"index">, focus>},
      {"set_zoom_style", edit_as<zoom_list, edits::set_zoom_style, index<"index">, zoom_style>},
      {"delete_zoom", edit_as<zoom_list, edits::delete_zoom, index<"index">>},
      {"plan_zoom_auto", edit_as<zoom_list, edits::plan_zoom_auto, number<"amount">>},
  };
  return kTable;
}

}  // namespace tarno_lib::commands
