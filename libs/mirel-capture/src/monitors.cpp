#include "mirel_capture/monitors.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "mirel_platform/try.h"
#include "mirel_platform/x11_desktop.h"
#include "xcb_util.h"

namespace mirel_capture {

using mirel_platform::fail;
using mirel_platform::fail_text;
using mirel_platform::Result;

Result<MonitorInfo> choose_monitor(const std::vector<MonitorInfo>& monitors, const std::optional<std::string>& name) {
  if (name) {
    for (const MonitorInfo& m : monitors) {
      if (m.name == *name) return m;
    }
  }
  for (const MonitorInfo& m : monitors) {
    if (m.x <= 0 && m.y <= 0 && int64_t{m.x} + m.width > 0 && int64_t{m.y} + m.height > 0) return m;
  }
  return fail_text("Failed to find the specified monitor.");
}

Result<std::vector<MonitorInfo>> list_monitors() {
  // The same enumeration as the display list the user picks from, so names match byte for byte.
  auto monitors = TRY(mirel_platform::x11::monitors());
  std::vector<MonitorInfo> out;
  for (const auto& m : monitors) {
    out.push_back(MonitorInfo{m.name, m.x, m.y, static_cast<uint32_t>(std::max(m.width, 0)),
                              static_cast<uint32_t>(std::max(m.height, 0))});
  }
  if (out.empty()) {
    auto conn = TRY(XcbConnection::open());
    // No RandR monitors: the whole screen is the one display.
    out.push_back(MonitorInfo{"screen", 0, 0, conn.screen()->width_in_pixels, conn.screen()->height_in_pixels});
  }
  return out;
}

Result<MonitorInfo> find_monitor(const std::optional<std::string>& name) {
  auto monitors = list_monitors();
  return choose_monitor(monitors ? *monitors : std::vector<MonitorInfo>{}, name);
}

}  // namespace mirel_capture
