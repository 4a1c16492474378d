#pragma once
// Keeping the program's own windows out of what it records.
//
// X11 has no facility that hides a window from other clients' screen grabs. exclude_from_capture
// therefore only marks the window (its X id is kept in a process-wide set, which the take's own
// window capture can consult) and reports success; capture_exclusion_hides_from_display_capture()
// answers false, so the recording start minimises a main window that covers the capture area.

#include <cstdint>

#include "mirel_platform/result.h"

namespace mirel_desktop {
class AppHandle;
class Window;
}  // namespace mirel_desktop

namespace tarno_lib {

// Errors only when the window has no native handle (the layer's text).
mirel_platform::Status exclude_from_capture(mirel_desktop::Window& window);

// Whether an excluded window is left out of a display capture. Always false on X11.
bool capture_exclusion_hides_from_display_capture();

// Whether the window with this X id was marked by exclude_from_capture and not restored since.
bool is_excluded_from_capture(uint64_t window_id);

// Brings `main` back from the region selector or the stop bar: clears its mark, then resizable on,
// maximizable on, full screen off, always on top off, unminimize, minimum size 880 × 560, size
// 1100 × 720, maximize, show, focus, in that order on the UI thread; every failure is ignored.
void restore_main_window(mirel_desktop::AppHandle& app);

// The avoid rectangle on `main`: sets the process-wide rectangle and installs the move filter on
// the UI thread; clear disables it at once and removes the filter.
void set_avoid_rect(mirel_desktop::AppHandle& app, int32_t x, int32_t y, int32_t width, int32_t height);
void clear_avoid_rect(mirel_desktop::AppHandle& app);

}  // namespace tarno_lib
