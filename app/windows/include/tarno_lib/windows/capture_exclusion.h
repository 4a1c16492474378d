#pragma once
// Keeping the program's own windows out of what it records.
//
// X11 has no flag that hides a window from screen grabs. exclude_from_capture marks the window for the
// program's own display captures (mirel_capture/excluded_windows.h), which paint it out of the picture
// where the X server has the Composite extension; other programs' grabs still see it. Where it has not,
// capture_exclusion_hides_from_display_capture() answers false and the recording start minimises the
// windows that would show instead.

#include <cstdint>

#include "mirel_platform/result.h"

namespace mirel_desktop {
class AppHandle;
class Window;
}  // namespace mirel_desktop

namespace tarno_lib {

// Errors only when the window has no native handle (the layer's text).
mirel_platform::Status exclude_from_capture(mirel_desktop::Window& window);

// Whether an excluded window is left out of a display capture: whether the X server has what it takes.
bool capture_exclusion_hides_from_display_capture();

// Whether the window with this X id was marked by exclude_from_capture and not restored since.
bool is_excluded_from_capture(uint64_t window_id);

// Brings `main` back from the region selector or the stop bar: clears its mark, then resizable on,
// maximizable on, full screen off, always on top off, unminimize, minimum size 880 × 560, then as
// it stood before the take (remember_main_window): its size (at least the minimum) and position, or
// size 1100 × 720 and maximize when it was maximised or nothing was kept; then show, focus. In that
// order on the UI thread; every failure is ignored. Called off the UI thread it hides main first and
// waits until the window manager has let it go, so that main comes back whole as the editor.
void restore_main_window(mirel_desktop::AppHandle& app);

// The avoid rectangle on `main`: sets the process-wide rectangle and installs the move filter on
// the UI thread; clear disables it at once and removes the filter.
void set_avoid_rect(mirel_desktop::AppHandle& app, int32_t x, int32_t y, int32_t width, int32_t height);
void clear_avoid_rect(mirel_desktop::AppHandle& app);

}  // namespace tarno_lib
