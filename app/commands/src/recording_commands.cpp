// Wrappers of the recording control commands.

#include "groups.h"
#include "tarno_lib/engine/capture_settings.h"
#include "tarno_lib/managed_state.h"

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

// The pause intervals belong to the take being recorded; without one the answer is "not recording"
// and no event is sent.
void set_record_paused(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  [[maybe_unused]] bool paused = in.flag("paused");
  auto core = in.guard(engine);
  if (!core) return;
  if (!core->recording.get()) return call.resolver.reject("not recording");
  call.resolver.reject(not_available_text(call.command));
}

}  // namespace

std::span<const GroupEntry> recording_commands() {
  static constexpr GroupEntry kTable[] = {
      {"start_recording", not_available},       {"finish_recording", not_available},
      {"set_record_paused", set_record_paused}, {"cancel_record_flow", not_available},
      {"enter_overlay", not_available},         {"enter_stopbar", not_available},
      {"set_panel_size", not_available},        {"set_region", set_region},
      {"show_region_border", not_available},    {"hide_region_border", not_available},
  };
  return kTable;
}

}  // namespace tarno_lib::commands
