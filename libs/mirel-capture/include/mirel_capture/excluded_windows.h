#pragma once
// The program's own windows that display captures leave out. X11 has no such flag of its own: with the
// Composite extension a display capture paints the area of a marked window from the windows below it
// (top_level_windows.h); without it nothing is left out and display_capture_excludes_windows() is false.

#include <cstdint>
#include <vector>

namespace mirel_capture {

// Marks a window of this process, by its X id, for every display capture. While any window is marked the
// top-level windows stay redirected, so that the pictures below a marked window are whole once a capture
// starts; a running capture keeps only those near the marked windows redirected. Callable from any thread.
void exclude_window(uint32_t id);
// Takes the mark off again; marks of windows that no longer exist go too.
void include_window(uint32_t id);
bool is_window_excluded(uint32_t id);

// The marked ids, and a count that changes with every change of them.
struct ExcludedWindows {
  uint64_t generation = 0;
  std::vector<uint32_t> ids;
};
uint64_t excluded_windows_generation();
ExcludedWindows excluded_windows();

// Whether display captures on this X server leave marked windows out: it has the Composite and DAMAGE
// extensions and MIT-SHM with shared pixmaps. Asked of the server once.
bool display_capture_excludes_windows();

}  // namespace mirel_capture
