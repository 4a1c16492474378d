// Wrappers of the recording control commands.

#include <cmath>
#include <limits>

#include "groups.h"
#include "mirel_platform/perf_counter.h"
#include "mirel_platform/try.h"
#include "tarno_lib/engine/capture_settings.h"
#include "tarno_lib/engine/devices.h"
#include "tarno_lib/export/engine_pictures.h"
#include "tarno_lib/managed_state.h"
#include "tarno_lib/session/record_flow.h"
#include "tarno_lib/session/recording.h"
#include "tarno_lib/session/take_folders.h"
#include "tarno_lib/session/take_windows.h"
#include "tarno_lib/teleprompter/teleprompter.h"

namespace tarno_lib::commands {
namespace {

using mirel_desktop::AppHandle;
using mirel_platform::Status;

// All of x, y, w, h, or none for the full screen.
struct region {
  static std::optional<engine::RegionRequest> read(Reader& in) {
    auto x = in.optional_integer("x");
    auto y = in.optional_integer("y");
    auto w = in.optional_integer("w");
    auto h = in.optional_integer("h");
    if (x.has_value() != y.has_value() || x.has_value() != w.has_value() || x.has_value() != h.has_value()) {
      in.refuse("set_region: provide all of x, y, w, h, or none for full screen");
    }
    if (!x || !y || !w || !h) return std::nullopt;
    return engine::RegionRequest{*x, *y, *w, *h};
  }
};

// The border follows the area stored.
Status set_region(EngineCore& core, const std::shared_ptr<BorderState>& border,
                  std::optional<engine::RegionRequest> request) {
  auto stored = TRY(engine::set_region(core, request));
  std::optional<RegionRect> rect;
  if (stored) rect = RegionRect{stored->x, stored->y, int32_t(stored->w), int32_t(stored->h)};
  border->set_rect(rect);
  return {};
}

Status start_recording(EngineCore& core, AppHandle* app, const std::shared_ptr<BorderState>& border,
                       const std::shared_ptr<HotkeyState>& hotkey) {
  return session::start_take(*app, core, *border, *hotkey, session::system_recording_sources());
}

void finish_recording(Invoke&& call) {
  // The take ends when the user stopped it, not once its windows are taken down.
  const int64_t arrived = mirel_platform::perf_counter::now_ticks();
  const uint64_t arrived_ms = session::system_clock_ms();
  Reader in(call);
  auto engine = in.engine();
  auto hotkey = in.state<HotkeyState>("hotkey");
  auto border = in.state<BorderState>("border");
  auto pressed_at = in.optional_number("pressedAt");
  if (in.answer_failure()) return;
  const int64_t stop_tick = session::stop_press_tick(arrived, arrived_ms, pressed_at, hotkey->last_press(),
                                                     mirel_platform::perf_counter::frequency());
  session::take_down_take_windows(*call.app, *border, *hotkey);
  auto core = in.guard(engine);
  if (!core) return;
  answer(call, json_text(session::finish_take(*call.app, *core, stop_tick),
                         [](const session::RecordingSummary& s) { return session::summary_json(s); }));
}

// Without a take being recorded the answer is "not recording" and no event is sent.
Status set_record_paused(EngineCore& core, AppHandle* app, bool paused) {
  Status done = session::set_record_paused(core, paused);
  if (done) {
    if (paused) {
      teleprompter::emit_teleprompter_pause(*app);
    } else {
      teleprompter::emit_teleprompter_play(*app);
    }
  }
  return done;
}

// A window handle from the page's number: truncated toward zero, saturated, a non-number as 0.
int64_t window_handle(double number) {
  if (std::isnan(number)) return 0;
  if (number >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
  if (number <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
  return int64_t(number);
}

session::FlowSystem flow() {
  return session::system_flow([](EngineCore& core) { return exports::screenshot(core); });
}

// The engine's steps are skipped without an error while it is not ready.
void enter_overlay(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  auto border = in.state<BorderState>("border");
  auto monitor = in.optional_text("monitorName");
  auto window = in.optional_number("windowHwnd");
  if (in.answer_failure()) return;
  auto core = engine_guard(*engine);
  std::optional<int64_t> handle;
  if (window) handle = window_handle(*window);
  // The take's sound comes up while the user frames the area.
  if (core) engine::warm_take_sound(*core);
  mirel_platform::Result<std::string> opened =
      session::enter_overlay(*call.app, core ? core->get() : nullptr, *border, monitor, handle, flow());
  if (!opened && core) engine::end_take_sound(**core);
  answer(call, std::move(opened));
}

Status enter_stopbar(const std::shared_ptr<BorderState>& border, AppHandle* app) {
  return session::enter_stopbar(*app, *border, flow());
}

Status set_panel_size(bool large, AppHandle* app) { return session::set_panel_size(*app, large, flow()); }

void show_region_border(const std::shared_ptr<BorderState>& border) { session::show_region_border(*border); }

void hide_region_border(const std::shared_ptr<BorderState>& border) { border->stop(); }

void cancel_record_flow(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  auto hotkey = in.state<HotkeyState>("hotkey");
  auto border = in.state<BorderState>("border");
  if (in.answer_failure()) return;
  if (auto core = engine_guard(*engine)) engine::end_take_sound(**core);
  session::cancel_record_flow(*call.app, *border, *hotkey);
  call.resolver.resolve(nullptr);
}

}  // namespace

std::span<const GroupEntry> recording_commands() {
  using namespace arg;
  using border = state<BorderState, "border">;
  static constexpr GroupEntry kTable[] = {
      {"start_recording", edit<start_recording, app, border, state<HotkeyState, "hotkey">>},
      {"finish_recording", finish_recording},
      {"set_record_paused", edit<set_record_paused, app, flag<"paused">>},
      {"cancel_record_flow", cancel_record_flow},
      {"enter_overlay", enter_overlay},
      {"enter_stopbar", without_engine<enter_stopbar, border, app>},
      {"set_panel_size", without_engine<set_panel_size, flag<"large">, app>},
      {"set_region", edit<set_region, border, region>},
      {"show_region_border", without_engine<show_region_border, border>},
      {"hide_region_border", without_engine<hide_region_border, border>},
  };
  return kTable;
}

}  // namespace tarno_lib::commands
