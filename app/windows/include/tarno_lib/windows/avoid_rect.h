#pragma once
// The avoid rectangle: while a take is recorded, the main window is pushed out of the captured area
// (grown by 16 pixels) whenever a move brings it in. X11 has no pre-move hook, so the desktop layer
// applies the same push after each configure event of `main`.

#include <cstdint>

#include "mirel_desktop/window.h"

namespace tarno_lib {

// Screen pixels.
using ScreenRect = mirel_desktop::ScreenRect;

// The proposed window rectangle moved out of `avoid` by the shorter way, keeping its size: sideways
// when the horizontal push is not longer, left on a tie, up on a tie. Unchanged when the rectangles
// do not overlap (touching edges do not) or `avoid` is empty.
ScreenRect push_out_of(const ScreenRect& window, const ScreenRect& avoid);

// The process-wide rectangle: disabled at start; each field is read and written whole.
void set_avoid_rect(int32_t x, int32_t y, int32_t width, int32_t height);
void clear_avoid_rect();
bool avoid_rect_enabled();
// The window rectangle after a move of `main`: pushed when the avoid rectangle is enabled.
ScreenRect constrain_main_window_move(const ScreenRect& window);

}  // namespace tarno_lib
