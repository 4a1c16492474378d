#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mirel_platform/result.h"

namespace mirel_capture {

// One display as XRandR reports it, in root-window pixels.
struct MonitorInfo {
  std::string name;
  int32_t x = 0;
  int32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

// The displays of the X server in its order.
mirel_platform::Result<std::vector<MonitorInfo>> list_monitors();

// The first display whose name equals name byte for byte; else the one containing the point (0, 0);
// else "Failed to find the specified monitor.".
mirel_platform::Result<MonitorInfo> choose_monitor(const std::vector<MonitorInfo>& monitors,
                                                   const std::optional<std::string>& name);

// choose_monitor over list_monitors; a failed enumeration goes on as if nothing matched.
mirel_platform::Result<MonitorInfo> find_monitor(const std::optional<std::string>& name);

}  // namespace mirel_capture
