#pragma once
// The geometry of the main window's modes around a take: where the stop bar goes, how the panel
// keeps its nearer edges when it changes size, and whether the main window must be minimised to stay
// out of the recorded picture. Pure functions; all rectangles in physical screen pixels.

#include <cstdint>
#include <optional>

#include "mirel_desktop/window.h"

namespace tarno_lib {

using ScreenRect = mirel_desktop::ScreenRect;
using ScreenPoint = mirel_platform::Point<int32_t>;

// Clearance kept around the capture rectangle, on every side.
inline constexpr int32_t kCaptureClearance = 16;

// Logical pixels times a display's scale: truncated toward zero, saturated to 32 bits, NaN as 0.
int32_t to_physical(double logical, double scale);

// The rectangle grown by `by` on every side (saturated).
ScreenRect grown(const ScreenRect& rect, int32_t by);

// Whether two rectangles share any pixel (touching edges do not).
bool overlaps(const ScreenRect& a, const ScreenRect& b);

// A window the stop bar should not cover, and the panel's largest size: the panel grows from its
// corner, so the corner is judged by that size.
struct KeepClear {
  ScreenRect rect;
  int32_t width = 0;
  int32_t height = 0;
};

// The stop bar's corner on `area`: bottom-right, else bottom-left, else top-right, the first that
// keeps 16 pixels from `avoid` (strictly) and, when one such corner does, from `beside` too; none
// when all three come closer to `avoid`. Without either, bottom-right.
std::optional<ScreenPoint> place_stop_bar(const ScreenRect& area, int32_t width, int32_t height, int32_t margin,
                                          const std::optional<ScreenRect>& avoid,
                                          const std::optional<KeepClear>& beside = std::nullopt);

// Where a panel of the new size goes: it keeps the edge it is nearer to (left or top on a tie), then
// is pushed back onto the display.
ScreenPoint resized_panel_position(const ScreenRect& display, const ScreenRect& window, int32_t width, int32_t height);

// Whether the main window must be minimised to stay out of a display capture: always without a
// region; with one, when the region grown by 16 pixels overlaps the window or the window's
// rectangle could not be read.
bool main_window_in_the_way(const std::optional<ScreenRect>& capture_rect, const std::optional<ScreenRect>& main_rect);

}  // namespace tarno_lib
