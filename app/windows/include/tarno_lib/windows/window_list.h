#pragma once
// The lists the user picks a capture target from: capturable top-level windows and displays.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "mirel_platform/result.h"

namespace mirel_platform::x11 {
struct TopLevelWindow;
struct Monitor;
}  // namespace mirel_platform::x11

namespace tarno_lib {

struct WindowEntry {
  std::string title;
  int64_t hwnd = 0;  // the X window id
  uint32_t width = 0;
  uint32_t height = 0;
};

struct MonitorEntry {
  std::string name;
  uint64_t index = 0;
  int32_t x = 0;
  int32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  bool primary = false;
};

inline constexpr size_t kMaxTitleUnits = 255;
inline constexpr size_t kMaxMonitorNameUnits = 32;

// The entry of a window that qualifies (visible, no tool window, a title bar, a title, not hidden
// by the window manager, a client area of at least 200 × 150), else nothing.
std::optional<WindowEntry> window_entry_for(const mirel_platform::x11::TopLevelWindow& window);
MonitorEntry monitor_entry_for(const mirel_platform::x11::Monitor& monitor);

// At most `max_units` UTF-16 units of a UTF-8 text; a pair cut in half becomes U+FFFD.
std::string truncate_utf16_units(const std::string& utf8, size_t max_units);
// Each UTF-16 unit of the first `max_units` converted on its own: surrogates become U+FFFD.
std::string units_each_to_utf8(const std::string& utf8, size_t max_units);

// The system's lists in enumeration order; the displays numbered from 1.
std::vector<WindowEntry> enumerate_windows();
std::vector<MonitorEntry> enumerate_displays();

// The command answers: [{hwnd, title, w, h}] and [{name, index, x, y, w, h, primary}].
nlohmann::ordered_json list_windows();
nlohmann::ordered_json list_displays();
nlohmann::ordered_json windows_json(const std::vector<WindowEntry>& entries);
nlohmann::ordered_json displays_json(const std::vector<MonitorEntry>& entries);

}  // namespace tarno_lib
