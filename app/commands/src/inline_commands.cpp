#include "tarno_lib/commands/inline_commands.h"

#include "mirel_desktop/app_handle.h"
#include "tarno_lib/commands/args.h"
#include "tarno_lib/engine.h"
#include "tarno_lib/managed_state.h"

namespace tarno_lib::commands {
namespace {

using mirel_desktop::Invoke;
using mirel_platform::Result;
using mirel_platform::Status;

template <class T>
std::shared_ptr<T> state_of(Invoke& call, const char* type) {
  std::shared_ptr<T> state = call.app ? call.app->state().get<T>() : nullptr;
  if (!state) call.resolver.reject(fmt::format("state {} is not managed for command {}", type, call.command));
  return state;
}

void answer(Invoke& call, const Result<uint32_t>& id) {
  if (id) {
    call.resolver.resolve(*id);
  } else {
    call.resolver.reject(id.error());
  }
}

void answer(Invoke& call, const Status& status) {
  if (status) {
    call.resolver.resolve(nullptr);
  } else {
    call.resolver.reject(status.error());
  }
}

// Reads every argument first (the first bad one answers), then applies the Engine guard, then runs
// the operation: a bad argument wins even while the engine is starting.
template <class Read, class Run>
void engine_command(Invoke& call, Read read, Run run) {
  auto engine = state_of<Engine>(call, "Engine");
  if (!engine) return;
  auto args = read();
  if (!args) return call.resolver.reject(args.error());
  auto core = engine->ready();
  if (!core) return call.resolver.reject(core.error());
  answer(call, std::apply([&](auto&&... a) { return run(**core, a...); }, *args));
}

#define TRY_ARG(var, expr) \
  auto var = (expr);       \
  if (!var) return std::unexpected(var.error())

}  // namespace

void add_box(Invoke&& call) {
  engine_command(
      call,
      [&]() -> Result<std::tuple<double, double, double, double, double>> {
        TRY_ARG(x, read_number(call, "x"));
        TRY_ARG(y, read_number(call, "y"));
        TRY_ARG(w, read_number(call, "w"));
        TRY_ARG(h, read_number(call, "h"));
        TRY_ARG(t, read_number(call, "t"));
        return std::tuple{*x, *y, *w, *h, *t};
      },
      [](EngineCore& e, double x, double y, double w, double h, double t) { return e.add_box(x, y, w, h, t, false); });
}

void add_text(Invoke&& call) {
  engine_command(
      call,
      [&]() -> Result<std::tuple<std::string, double, double, double>> {
        TRY_ARG(text, read_text(call, "text"));
        TRY_ARG(x, read_number(call, "x"));
        TRY_ARG(y, read_number(call, "y"));
        TRY_ARG(t, read_number(call, "t"));
        return std::tuple{*text, *x, *y, *t};
      },
      [](EngineCore& e, const std::string& text, double x, double y, double t) { return e.add_text(text, x, y, t); });
}

void add_arrow(Invoke&& call) {
  engine_command(
      call,
      [&]() -> Result<std::tuple<double, double, double, double, double>> {
        TRY_ARG(fx, read_number(call, "fx"));
        TRY_ARG(fy, read_number(call, "fy"));
        TRY_ARG(tx, read_number(call, "tx"));
        TRY_ARG(ty, read_number(call, "ty"));
        TRY_ARG(t, read_number(call, "t"));
        return std::tuple{*fx, *fy, *tx, *ty, *t};
      },
      [](EngineCore& e, double fx, double fy, double tx, double ty, double t) {
        return e.add_arrow(fx, fy, tx, ty, t);
      });
}

void add_caption(Invoke&& call) {
  engine_command(
      call,
      [&]() -> Result<std::tuple<double, std::string>> {
        TRY_ARG(t, read_number(call, "t"));
        TRY_ARG(text, read_text(call, "text"));
        return std::tuple{*t, *text};
      },
      [](EngineCore& e, double t, const std::string& text) { return e.add_caption(t, text); });
}

void delete_caption(Invoke&& call) {
  engine_command(
      call,
      [&]() -> Result<std::tuple<uint32_t>> {
        TRY_ARG(id, read_id(call, "id"));
        return std::tuple{*id};
      },
      [](EngineCore& e, uint32_t id) { return e.delete_caption(id); });
}

void set_caption_text(Invoke&& call) {
  engine_command(
      call,
      [&]() -> Result<std::tuple<uint32_t, std::string>> {
        TRY_ARG(id, read_id(call, "id"));
        TRY_ARG(text, read_text(call, "text"));
        return std::tuple{*id, *text};
      },
      [](EngineCore& e, uint32_t id, const std::string& text) { return e.set_caption_text(id, text); });
}

void set_annotation_opacity(Invoke&& call) {
  engine_command(
      call,
      [&]() -> Result<std::tuple<uint32_t, double>> {
        TRY_ARG(id, read_id(call, "id"));
        TRY_ARG(a, read_number(call, "a"));
        return std::tuple{*id, *a};
      },
      [](EngineCore& e, uint32_t id, double a) { return e.set_annotation_opacity(id, a); });
}

void update_annotation_range(Invoke&& call) {
  engine_command(
      call,
      [&]() -> Result<std::tuple<uint32_t, double, double>> {
        TRY_ARG(id, read_id(call, "id"));
        TRY_ARG(start, read_number(call, "start"));
        TRY_ARG(end, read_number(call, "end"));
        return std::tuple{*id, *start, *end};
      },
      [](EngineCore& e, uint32_t id, double start, double end) { return e.update_annotation_range(id, start, end); });
}

void copy_export_to_clipboard(Invoke&& call) {
  auto path = read_text(call, "path");
  if (!path) return call.resolver.reject(path.error());
  if (!call.app) return call.resolver.reject("OSError(5): no clipboard");
  // An empty path places a drop whose file list is empty.
  std::vector<std::string> paths;
  if (!path->empty()) paths.push_back(*path);
  answer(call, call.app->set_clipboard_files(paths));
}

void set_region(Invoke&& call) {
  auto engine = state_of<Engine>(call, "Engine");
  if (!engine) return;
  auto border = state_of<BorderState>(call, "BorderState");
  if (!border) return;
  auto x = read_i32(call, "x");
  if (!x) return call.resolver.reject(x.error());
  auto y = read_i32(call, "y");
  if (!y) return call.resolver.reject(y.error());
  auto w = read_i32(call, "w");
  if (!w) return call.resolver.reject(w.error());
  auto h = read_i32(call, "h");
  if (!h) return call.resolver.reject(h.error());
  if (auto core = engine->ready(); !core) return call.resolver.reject(core.error());
  border->set_rect(RegionRect{*x, *y, *w, *h});
  call.resolver.resolve(nullptr);
}

void cancel_export(Invoke&& call) {
  auto engine = state_of<Engine>(call, "Engine");
  if (!engine) return;
  auto core = engine->ready();
  if (!core) return call.resolver.reject(core.error());
  (*core)->export_cancel.store(true, std::memory_order_seq_cst);
  call.resolver.resolve(nullptr);
}

}  // namespace tarno_lib::commands
