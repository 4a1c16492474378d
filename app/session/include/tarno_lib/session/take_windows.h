#pragma once
// The window work around a take: before the start the main window is kept out of the recorded
// picture, after it the teleprompter too, the region border is shown, the main window is kept away
// from the captured area and the stop key is watched; the finish takes all of that down again.
//
// X11 cannot leave a window out of a display capture, so for a display the program's windows are
// minimised unless a region lies clear of them; a window target leaves them alone.

#include <optional>

#include "mirel_desktop/app_handle.h"
#include "mirel_desktop/window.h"
#include "mirel_platform/result.h"
#include "tarno_lib/engine/engine_core.h"
#include "tarno_lib/managed_state.h"
#include "tarno_lib/session/recording.h"

namespace tarno_lib::session {

using ScreenRect = mirel_desktop::ScreenRect;

// Whether the main window is minimised (then waited for) before the start: only when the capture
// cannot leave it out and it is in the way of the capture rectangle (none: the whole display).
bool minimise_main_before_start(bool excluded_before, const std::optional<ScreenRect>& capture_rect,
                                const std::optional<ScreenRect>& main_rect);

struct AfterStart {
  bool minimise_main = false;
  bool minimise_teleprompter = false;
  bool exclude_teleprompter = false;
  // The rectangle the main window's moves are kept out of.
  std::optional<ScreenRect> avoid;
  bool operator==(const AfterStart&) const = default;
};

// What the windows need once the take runs. `excluded_before` is the answer before the start,
// `own_windows_excluded` the running take's; a main window already minimised is left alone.
AfterStart plan_after_start(bool excluded_before, bool own_windows_excluded,
                            const std::optional<ScreenRect>& capture_rect, const std::optional<ScreenRect>& main_rect,
                            bool main_minimised);

// The start_recording command's work around Engine start: answers the start's error after putting
// the main window back, else starts the border (unless one runs), the avoid rectangle, "tp://play"
// and a new stop-key thread (ending the previous one).
mirel_platform::Status start_take(mirel_desktop::AppHandle& app, EngineCore& core, BorderState& border,
                                  HotkeyState& hotkey, const RecordingSources& sources);

// Before the finish, whatever the engine's state: ends the stop-key thread and the border, clears
// the avoid rectangle and sends "tp://pause".
void take_down_take_windows(mirel_desktop::AppHandle& app, BorderState& border, HotkeyState& hotkey);

// When the user stopped the take, on the performance counter at `frequency`: the press the page
// names (`pressed_at_ms`, wall-clock milliseconds, as its stop button saw it), else the stop key's
// last press (`key_press`, 0 for none), else the finish's arrival; never after the arrival nor more
// than a minute before it. A take ends there, not once the stop has made its way through a busy
// computer.
int64_t stop_press_tick(int64_t arrived, uint64_t arrived_ms, std::optional<double> pressed_at_ms, int64_t key_press,
                        int64_t frequency);

// The finish of the take stopped at stop_tick, then the main window brought back whatever it answered.
mirel_platform::Result<RecordingSummary> finish_take(mirel_desktop::AppHandle& app, EngineCore& core,
                                                     int64_t stop_tick);

// Starts the border thread around `rect` (screen pixels) unless one runs; a border that cannot be
// drawn is logged and left out.
void show_border(BorderState& border, const ScreenRect& rect);

}  // namespace tarno_lib::session
