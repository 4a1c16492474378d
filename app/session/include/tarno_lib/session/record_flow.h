#pragma once
// The main window's modes around a take: the region selector over the chosen display, the stop bar
// in a corner away from the captured area, the stop bar's two sizes, the region border, and the way
// back to the editor. Each runs on the UI thread but enter_overlay and enter_stopbar, which wait off it
// for the window manager and do their window work there.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mirel_desktop/app_handle.h"
#include "mirel_platform/result.h"
#include "tarno_lib/engine/engine_core.h"
#include "tarno_lib/managed_state.h"

namespace tarno_lib::session {

// A display as the window modes use it: its whole rectangle in physical pixels and its scale.
struct FlowDisplay {
  std::string name;
  mirel_desktop::ScreenRect rect;
  double scale = 1;
  bool primary = false;
};

// What the modes ask of the system; system_flow() gives the real answers.
struct FlowSystem {
  std::function<std::vector<FlowDisplay>()> displays;
  // A window's client area on the screen, or the system's error.
  std::function<mirel_platform::Result<mirel_desktop::ScreenRect>(uint64_t window)> client_rect;
  // The backdrop of the selector: a PNG data address of the engine's capture target.
  std::function<mirel_platform::Result<std::string>(EngineCore&)> backdrop;
  // Waits at most `bound` until a hidden window has left the screen; answers whether it has (or
  // whether there is nothing to wait for).
  std::function<bool(uint64_t window, std::chrono::milliseconds bound)> wait_withdrawn;
};

FlowSystem system_flow(std::function<mirel_platform::Result<std::string>(EngineCore&)> backdrop);

// The display holding the largest part of `rect`, else the nearest one; none without displays.
std::optional<FlowDisplay> display_of(const std::vector<FlowDisplay>& displays, const mirel_desktop::ScreenRect& rect);

// Opens the selector: a window target wins over a display name; the origin is stored, the engine's
// target set (when the engine is ready), main hidden, the backdrop taken once the window manager has
// let main go (however long that takes), then main made a fullscreen, always-on-top overlay on the
// display. Answers the backdrop, or "" without one. Errors: "no main window", "capture window is
// gone: GetClientRect failed: …", both before anything changed.
mirel_platform::Result<std::string> enter_overlay(mirel_desktop::AppHandle& app, EngineCore* core, BorderState& border,
                                                  const std::optional<std::string>& monitor_name,
                                                  std::optional<int64_t> window, const FlowSystem& system);

// The stop bar: 384 × 300 in a corner of main's display away from the capture rectangle, shown once
// it is that (main is hidden meanwhile, and shown again once the window manager has let it go).
mirel_platform::Status enter_stopbar(mirel_desktop::AppHandle& app, BorderState& border, const FlowSystem& system);

// The stop bar small (384 × 300) or large (560 × 420), keeping the edges it is nearer to.
mirel_platform::Status set_panel_size(mirel_desktop::AppHandle& app, bool large, const FlowSystem& system);

// The border around the stored region moved by the origin, unless one runs or no region is stored.
void show_region_border(BorderState& border);

// Back to the editor without a take: the stop key and border end, the avoid rectangle goes,
// "tp://pause" is sent and main is restored.
void cancel_record_flow(mirel_desktop::AppHandle& app, BorderState& border, HotkeyState& hotkey);

}  // namespace tarno_lib::session
