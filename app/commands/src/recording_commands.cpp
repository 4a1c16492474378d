// Wrappers of the recording control commands.

#include <limits>

#include "groups.h"
#include "tarno_lib/managed_state.h"

namespace tarno_lib::commands {
namespace {

// A region whose far corner lies beyond the signed 32-bit pixel range is on no display.
bool fits_pixel_range(uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
  constexpr uint64_t kMax = std::numeric_limits<int32_t>::max();
  return uint64_t(x) + w <= kMax && uint64_t(y) + h <= kMax;
}

void set_region(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  auto border = in.state<BorderState>("border");
  auto x = in.optional_integer("x");
  auto y = in.optional_integer("y");
  auto w = in.optional_integer("w");
  auto h = in.optional_integer("h");
  if (!in.failed() &&
      (x.has_value() != y.has_value() || x.has_value() != w.has_value() || x.has_value() != h.has_value())) {
    in.refuse("set_region: provide all of x, y, w, h, or none for full screen");
  }
  auto core = in.guard(engine);
  if (!core) return;
  std::optional<RegionRect> region;
  if (x) {
    if (!fits_pixel_range(*x, *y, *w, *h)) {
      return call.resolver.reject(
          fmt::format("capture region {}×{} at ({}, {}) is outside every display", *w, *h, *x, *y));
    }
    region = RegionRect{int32_t(*x), int32_t(*y), int32_t(*w), int32_t(*h)};
  }
  border->set_rect(region);
  call.resolver.resolve(nullptr);
}

}  // namespace

std::span<const GroupEntry> recording_commands() {
  static constexpr GroupEntry kTable[] = {
      {"start_recording", not_available},    {"finish_recording", not_available}, {"set_record_paused", not_available},
      {"cancel_record_flow", not_available}, {"enter_overlay", not_available},    {"enter_stopbar", not_available},
      {"set_panel_size", not_available},     {"set_region", set_region},          {"show_region_border", not_available},
      {"hide_region_border", not_available},
  };
  return kTable;
}

}  // namespace tarno_lib::commands
