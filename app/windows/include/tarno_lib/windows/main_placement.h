#pragma once
// How the editor window stood before a take took it over, so that it comes back the same way.

#include <optional>

#include "mirel_desktop/window.h"

namespace mirel_desktop {
class AppHandle;
}

namespace tarno_lib {

// The editor window's place: maximised, or its outer rectangle on the screen (main draws its own
// title bar, so that is its size too).
struct EditorPlacement {
  bool maximized = true;
  mirel_desktop::ScreenRect rect{};
  bool operator==(const EditorPlacement&) const = default;
};

// Keeps main's placement in the application's state, before main becomes the region selector. A
// main that is in a take's mode already (marked by exclude_from_capture) leaves the kept placement
// as it is; one whose state cannot be read keeps none. UI thread.
void remember_main_window(mirel_desktop::AppHandle& app, mirel_desktop::Window& main);

// The placement kept last, if any.
std::optional<EditorPlacement> remembered_main_window(mirel_desktop::AppHandle& app);

}  // namespace tarno_lib
