#include "tarno_lib/windows/window_list.h"

#include <nlohmann/json.hpp>

#include "mirel_platform/log.h"
#include "mirel_platform/utf8.h"
#include "mirel_platform/x11_desktop.h"

namespace tarno_lib {
namespace {

constexpr const char* kLogTarget = "tarno_lib::windows";
constexpr char32_t kReplacement = 0xFFFD;

}  // namespace

std::string truncate_utf16_units(const std::string& utf8, size_t max_units) {
  std::string out;
  size_t units = 0;
  for (const char32_t cp : mirel_platform::decode_utf8_lossy(utf8)) {
    const size_t needed = cp >= 0x10000 ? 2 : 1;
    if (units + needed > max_units) {
      if (units < max_units) mirel_platform::append_utf8(out, kReplacement);  // only the leading half fits
      break;
    }
    units += needed;
    mirel_platform::append_utf8(out, cp);
  }
  return out;
}

std::string units_each_to_utf8(const std::string& utf8, size_t max_units) {
  std::string out;
  size_t units = 0;
  for (const char32_t cp : mirel_platform::decode_utf8_lossy(utf8)) {
    const size_t count = cp >= 0x10000 ? 2 : 1;
    for (size_t k = 0; k < count && units < max_units; ++k, ++units) {
      mirel_platform::append_utf8(out, count == 2 ? kReplacement : cp);
    }
    if (units >= max_units) break;
  }
  return out;
}

std::optional<WindowEntry> window_entry_for(const mirel_platform::x11::TopLevelWindow& w) {
  if (!w.viewable || w.tool_window || !w.has_caption || w.title.empty() || w.cloaked || !w.size_known) {
    return std::nullopt;
  }
  if (w.width < 200 || w.height < 150) return std::nullopt;
  return WindowEntry{truncate_utf16_units(w.title, kMaxTitleUnits), static_cast<int64_t>(w.id),
                     static_cast<uint32_t>(w.width), static_cast<uint32_t>(w.height)};
}

MonitorEntry monitor_entry_for(const mirel_platform::x11::Monitor& m) {
  return MonitorEntry{
      units_each_to_utf8(m.name, kMaxMonitorNameUnits), 0,        m.x, m.y, static_cast<uint32_t>(std::max(m.width, 0)),
      static_cast<uint32_t>(std::max(m.height, 0)),     m.primary};
}

std::vector<WindowEntry> enumerate_windows() {
  std::vector<WindowEntry> entries;
  auto windows = mirel_platform::x11::top_level_windows();
  if (!windows) {
    MLOG_WARN(kLogTarget, "window list: {}", windows.error());
    return entries;
  }
  for (const auto& window : *windows) {
    if (auto entry = window_entry_for(window)) entries.push_back(std::move(*entry));
  }
  return entries;
}

std::vector<MonitorEntry> enumerate_displays() {
  std::vector<MonitorEntry> entries;
  auto monitors = mirel_platform::x11::monitors();
  if (!monitors) {
    MLOG_WARN(kLogTarget, "display list: {}", monitors.error());
    return entries;
  }
  for (const auto& monitor : *monitors) entries.push_back(monitor_entry_for(monitor));
  for (size_t i = 0; i < entries.size(); ++i) entries[i].index = i + 1;
  return entries;
}

nlohmann::ordered_json windows_json(const std::vector<WindowEntry>& entries) {
  auto list = nlohmann::ordered_json::array();
  for (const WindowEntry& e : entries) {
    list.push_back({{"hwnd", e.hwnd}, {"title", e.title}, {"w", e.width}, {"h", e.height}});
  }
  return list;
}

nlohmann::ordered_json displays_json(const std::vector<MonitorEntry>& entries) {
  auto list = nlohmann::ordered_json::array();
  for (const MonitorEntry& e : entries) {
    list.push_back({{"name", e.name},
                    {"index", e.index},
                    {"x", e.x},
                    {"y", e.y},
                    {"w", e.width},
                    {"h", e.height},
                    {"primary", e.primary}});
  }
  return list;
}

nlohmann::ordered_json list_windows() { return windows_json(enumerate_windows()); }
nlohmann::ordered_json list_displays() { return displays_json(enumerate_displays()); }

}  // namespace tarno_lib
