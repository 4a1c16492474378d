#pragma once
// The window-event listener's callbacks; all run on the UI thread.

#include "mirel_desktop/app_handle.h"

namespace tarno_lib {

// A close request of any window cancels a running export; the close is never prevented.
void on_window_close_requested(mirel_desktop::AppHandle& app, mirel_desktop::Window& window,
                               mirel_desktop::WindowEvent event);
// Says on the console and in the log that the main window is up: its page has loaded.
void on_main_page_loaded(mirel_desktop::Window& window, mirel_desktop::WindowEvent event);

}  // namespace tarno_lib
