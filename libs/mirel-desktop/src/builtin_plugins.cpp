// The built-in plugins a page calls as plugin:NAME|COMMAND: events between the pages, the
// application's names, the calling window (or the one its `label` names) and the window's native
// stage. Each command is a row of its plugin's table; a plugin may read what all its commands share
// before the row runs.

#include <span>
#include <string_view>

#include <fmt/format.h>

#include "automation.h"
#include "gtk_runtime.h"
#include "mirel_desktop/args.h"
#include "mirel_platform/log.h"

namespace mirel_desktop {
namespace {

constexpr const char* kLogTarget = "mirel_desktop::runtime";
// The largest side of a stage picture the page may ask for (plugin:stage|picture).
constexpr int64_t kMostPictureSide = 1024;

using mirel_platform::Status;

// One call of a built-in command; `call.command` is its full name, which argument errors name.
struct Builtin {
  GtkRuntime& runtime;
  Invoke& call;
  WebWindow* window;  // the caller, or for the window plugin the window named by `label`
};

struct BuiltinCommand {
  std::string_view name;
  void (*body)(Builtin& b);
};

struct BuiltinPlugin {
  std::string_view name;
  // Reads what every command of the plugin reads first; false when it has answered the call.
  bool (*prepare)(Builtin& b);
  std::span<const BuiltinCommand> commands;
};

void answer_status(Builtin& b, const Status& status) {
  if (status) {
    b.call.resolver.resolve(nullptr);
  } else {
    b.call.resolver.reject(status.error());
  }
}

// ---- event ------------------------------------------------------------------------------------------

// The event's name; none when the call has been refused.
std::optional<std::string> event_name(Builtin& b) {
  auto event = read_argument(b.call, "event", value::text);
  if (!event) {
    b.call.resolver.reject(event.error());
    return std::nullopt;
  }
  return std::move(*event);
}

nlohmann::json event_payload(Builtin& b) {
  const nlohmann::json* payload = find_argument(b.call, "payload");
  return payload ? *payload : nlohmann::json();
}

void listen(Builtin& b) {
  if (event_name(b)) b.call.resolver.resolve(b.runtime.next_listen_id());
}

void emit(Builtin& b) {
  auto event = event_name(b);
  if (!event) return;
  nlohmann::json body = event_payload(b);
  MLOG_DEBUG(kLogTarget, "page event {}: {}", *event, js_json(body));
  b.runtime.emit(*event, body);
  b.call.resolver.resolve(nullptr);
}

// `target`: a window's label, or an object with it under "label".
void emit_to(Builtin& b) {
  auto event = event_name(b);
  if (!event) return;
  nlohmann::json body = event_payload(b);
  const nlohmann::json* target = find_argument(b.call, "target");
  std::string label;
  if (target && target->is_string()) {
    label = target->get<std::string>();
  } else if (target && target->is_object()) {
    if (auto it = target->find("label"); it != target->end() && it->is_string()) label = it->get<std::string>();
  }
  if (label.empty()) return b.call.resolver.reject("emit_to needs a target window");
  b.runtime.emit_to(label, *event, body);
  b.call.resolver.resolve(nullptr);
}

constexpr BuiltinCommand kEvent[] = {
    {"listen", listen},
    {"emit", emit},
    {"emit_to", emit_to},
    {"unlisten", [](Builtin& b) { b.call.resolver.resolve(nullptr); }},
};

// ---- app --------------------------------------------------------------------------------------------

constexpr BuiltinCommand kApp[] = {
    {"version", [](Builtin& b) { b.call.resolver.resolve(b.runtime.context().config.version); }},
    {"name", [](Builtin& b) { b.call.resolver.resolve(b.runtime.context().config.product_name); }},
    {"identifier", [](Builtin& b) { b.call.resolver.resolve(b.runtime.context().config.identifier); }},
    {"app_version",
     [](Builtin& b) {
       b.call.resolver.resolve(fmt::format("WebKitGTK {}.{}.{}", webkit_get_major_version(), webkit_get_minor_version(),
                                           webkit_get_micro_version()));
     }},
    {"supports_multiple_windows", [](Builtin& b) { b.call.resolver.resolve(true); }},
};

// ---- window -----------------------------------------------------------------------------------------

// The window `label` names, when given.
bool window_named(Builtin& b) {
  auto label = read_optional_argument(b.call, "label", value::text);
  if (!label) {
    b.call.resolver.reject(label.error());
    return false;
  }
  if (*label) {
    b.window = b.runtime.web_window(**label);
    if (!b.window) {
      b.call.resolver.reject(fmt::format("window not found: {}", **label));
      return false;
    }
  }
  return true;
}

void toggle_maximize(Builtin& b) {
  b.window->toggle_maximize();
  b.call.resolver.resolve(nullptr);
}

void inner_size(Builtin& b) {
  int w = 0, h = 0;
  gtk_window_get_size(b.window->gtk_window(), &w, &h);
  int scale = gtk_widget_get_scale_factor(GTK_WIDGET(b.window->gtk_window()));
  b.call.resolver.resolve({{"width", w * scale}, {"height", h * scale}});
}

constexpr BuiltinCommand kWindow[] = {
    {"minimize", [](Builtin& b) { answer_status(b, b.window->minimize()); }},
    {"toggle_maximize", toggle_maximize},
    {"internal_toggle_maximize", toggle_maximize},
    {"close", [](Builtin& b) { answer_status(b, b.window->close()); }},
    {"show", [](Builtin& b) { answer_status(b, b.window->show()); }},
    {"hide", [](Builtin& b) { answer_status(b, b.window->hide()); }},
    {"set_focus", [](Builtin& b) { answer_status(b, b.window->set_focus()); }},
    {"start_dragging",
     [](Builtin& b) {
       b.window->start_dragging();
       b.call.resolver.resolve(nullptr);
     }},
    {"is_maximized", [](Builtin& b) { b.call.resolver.resolve(b.window->is_maximized()); }},
    {"is_minimized", [](Builtin& b) { b.call.resolver.resolve(b.window->is_minimized()); }},
    {"is_visible",
     [](Builtin& b) { b.call.resolver.resolve(bool(gtk_widget_get_visible(GTK_WIDGET(b.window->gtk_window())))); }},
    {"is_focused", [](Builtin& b) { b.call.resolver.resolve(bool(gtk_window_is_active(b.window->gtk_window()))); }},
    {"title", [](Builtin& b) { b.call.resolver.resolve(std::string(gtk_window_get_title(b.window->gtk_window()))); }},
    {"scale_factor",
     [](Builtin& b) { b.call.resolver.resolve(gtk_widget_get_scale_factor(GTK_WIDGET(b.window->gtk_window()))); }},
    {"inner_size", inner_size},
};

// ---- stage ------------------------------------------------------------------------------------------
// The native stage: `place` {x, y, width, height, radius, holes: [{x, y, width, height, radius}],
// veil: {r, g, b, a}} in CSS pixels (an empty box hides it; the holes are where the page draws over
// the stage, the veil the colour it lays over all of it, 0 to 1)
// answers true where the window draws its stage picture; `picture` {width, height} answers the last
// painted picture drawn into that many pixels; the driver of a test reads the last painted picture
// with `shown` (its time and size) and `pixels` (its RGBA rows).

void unavailable(Builtin& b) { b.call.resolver.reject(fmt::format("{} is not available", b.call.command)); }

void place(Builtin& b) {
  NativeStage* stage = b.window->stage();
  if (!stage) return b.call.resolver.resolve(false);
  // A number field of an object; 0 where there is none.
  const auto number = [](const nlohmann::json& v, const char* name) {
    if (!v.is_object()) return 0.0;
    const auto it = v.find(name);
    return it != v.end() && it->is_number() ? it->get<double>() : 0.0;
  };
  const auto box = [&](const nlohmann::json& v) {
    return NativeStage::Box{number(v, "x"), number(v, "y"), number(v, "width"), number(v, "height"),
                            number(v, "radius")};
  };
  std::vector<NativeStage::Box> holes;
  if (const nlohmann::json* given = find_argument(b.call, "holes"); given && given->is_array()) {
    // More holes than the stage takes cover it whole: the first one past the limit is enough to tell.
    for (const nlohmann::json& hole : *given) {
      if (holes.size() > NativeStage::kMostHoles) break;
      if (hole.is_object()) holes.push_back(box(hole));
    }
  }
  NativeStage::Veil veil;
  if (const nlohmann::json* given = find_argument(b.call, "veil"))
    veil = {number(*given, "r"), number(*given, "g"), number(*given, "b"), number(*given, "a")};
  stage->place(box(b.call.args), std::move(holes), veil);
  b.call.resolver.resolve(true);
}

// The picture the window painted last, drawn into {width, height} pixels: RGBA rows.
void picture(Builtin& b) {
  const auto side = [&](const char* name) -> uint32_t {
    const nlohmann::json* v = find_argument(b.call, name);
    if (!v || !v->is_number_integer()) return 0;
    const int64_t n = v->get<int64_t>();
    return n >= 1 && n <= kMostPictureSide ? uint32_t(n) : 0;
  };
  const uint32_t width = side("width"), height = side("height");
  if (!width || !height)
    return b.call.resolver.reject(fmt::format("width and height must be whole numbers from 1 to {}", kMostPictureSide));
  NativeStage* stage = b.window->stage();
  auto painted = stage ? stage->shown_scaled(width, height) : std::nullopt;
  if (!painted) return b.call.resolver.reject("no stage picture painted yet");
  b.call.resolver.resolve_bytes(std::move(painted->rgba));
}

// For a test's driver only.
void shown(Builtin& b) {
  NativeStage* stage = b.window->stage();
  if (!stage || !automation_requested()) return unavailable(b);
  auto last = stage->shown();
  nlohmann::ordered_json answer = {{"painted", stage->painted()}};
  if (last) {
    answer["time_ns"] = last->time_ns;
    answer["width"] = last->width;
    answer["height"] = last->height;
  }
  b.call.resolver.resolve(std::move(answer));
}

void pixels(Builtin& b) {
  NativeStage* stage = b.window->stage();
  if (!stage || !automation_requested()) return unavailable(b);
  auto last = stage->shown();
  if (!last) return b.call.resolver.reject("no stage picture painted yet");
  b.call.resolver.resolve_bytes(std::move(last->rgba));
}

constexpr BuiltinCommand kStage[] = {
    {"place", place},
    {"picture", picture},
    {"shown", shown},
    {"pixels", pixels},
};

constexpr BuiltinPlugin kPlugins[] = {
    {"event", nullptr, kEvent},
    {"stage", nullptr, kStage},
    {"app", nullptr, kApp},
    {"window", window_named, kWindow},
};

}  // namespace

void GtkRuntime::handle_builtin(const std::string& plugin, Invoke call, WebWindow& caller) {
  const std::string command = call.command;
  call.command = fmt::format("plugin:{}|{}", plugin, command);  // the argument errors name the full command
  Builtin b{*this, call, &caller};
  for (const BuiltinPlugin& entry : kPlugins) {
    if (entry.name != plugin) continue;
    if (entry.prepare && !entry.prepare(b)) return;
    for (const BuiltinCommand& row : entry.commands) {
      if (row.name == command) return row.body(b);
    }
    break;
  }
  unavailable(b);
}

}  // namespace mirel_desktop
