#include "mirel_capture/monitors.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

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
  auto conn = XcbConnection::open();
  if (!conn) return std::unexpected(conn.error());
  xcb_connection_t* c = conn->get();
  std::vector<MonitorInfo> out;
  XcbReply<xcb_randr_get_monitors_reply_t> reply(
      xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, conn->root(), 1), nullptr));
  if (reply) {
    auto it = xcb_randr_get_monitors_monitors_iterator(reply.get());
    for (; it.rem; xcb_randr_monitor_info_next(&it)) {
      MonitorInfo m;
      m.name = atom_name(c, it.data->name);
      m.x = it.data->x;
      m.y = it.data->y;
      m.width = it.data->width;
      m.height = it.data->height;
      out.push_back(std::move(m));
    }
  }
  if (out.empty()) {
    // No RandR monitors: the whole screen is the one display.
    out.push_back(MonitorInfo{"screen", 0, 0, conn->screen()->width_in_pixels, conn->screen()->height_in_pixels});
  }
  return out;
}

Result<MonitorInfo> find_monitor(const std::optional<std::string>& name) {
  auto monitors = list_monitors();
  return choose_monitor(monitors ? *monitors : std::vector<MonitorInfo>{}, name);
}

}  // namespace mirel_capture
