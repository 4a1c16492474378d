// Wrappers of the recording control commands.

#include "groups.h"
#include "tarno_lib/engine/capture_settings.h"
#include "tarno_lib/managed_state.h"
#include "tarno_lib/session/recording.h"
#include "tarno_lib/session/take_windows.h"
#include "tarno_lib/teleprompter/teleprompter.h"

namespace tarno_lib::commands {
namespace {

void set_region(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  auto border = in.state<BorderState>("border");
  auto x = in.optional_integer("x");
  auto y = in.optional_integer("y");
  auto w = in.optional_integer("w");
  auto h = in.optional_integer("h");
  // All or none, checked before the guard.
  if (x.has_value() != y.has_value() || x.has_value() != w.has_value() || x.has_value() != h.has_value()) {
    in.refuse("set_region: provide all of x, y, w, h, or none for full screen");
  }
  auto core = in.guard(engine);
  if (!core) return;
  std::optional<engine::RegionRequest> request;
  if (x) request = engine::RegionRequest{*x, *y, *w, *h};
  auto stored = engine::set_region(*core, request);
  if (!stored) return call.resolver.reject(stored.error());
  std::optional<RegionRect> rect;
  if (*stored) rect = RegionRect{(*stored)->x, (*stored)->y, int32_t((*stored)->w), int32_t((*stored)->h)};
  border->set_rect(rect);
  call.resolver.resolve(nullptr);
}

void start_recording(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  auto border = in.state<BorderState>("border");
  auto hotkey = in.state<HotkeyState>("hotkey");
  auto core = in.guard(engine);
  if (!core) return;
  answer(call, session::start_take(*call.app, *core, *border, *hotkey, session::system_recording_sources()));
}

void finish_recording(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  auto hotkey = in.state<HotkeyState>("hotkey");
  auto border = in.state<BorderState>("border");
  if (in.answer_failure()) return;
  session::take_down_take_windows(*call.app, *border, *hotkey);
  auto core = in.guard(engine);
  if (!core) return;
  answer(call, json_text(session::finish_take(*call.app, *core),
                         [](const session::RecordingSummary& s) { return session::summary_json(s).dump(); }));
}

// Without a take being recorded the answer is "not recording" and no event is sent.
void set_record_paused(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  bool paused = in.flag("paused");
  auto core = in.guard(engine);
  if (!core) return;
  mirel_platform::Status done = session::set_record_paused(*core, paused);
  if (done) {
    if (paused) {
      teleprompter::emit_teleprompter_pause(*call.app);
    } else {
      teleprompter::emit_teleprompter_play(*call.app);
    }
  }
  answer(call, done);
}

}  // namespace

std::span<const GroupEntry> recording_commands() {
  static constexpr GroupEntry kTable[] = {
      {"start_recording", start_recording},     {"finish_recording", finish_recording},
      {"set_record_paused", set_record_paused}, {"cancel_record_flow", not_available},
      {"enter_overlay", not_available},         {"enter_stopbar", not_available},
      {"set_panel_size", not_available},        {"set_region", set_region},
      {"show_region_border", not_available},    {"hide_region_border", not_available},
  };
  return kTable;
}

}  // namespace tarno_lib::commands
