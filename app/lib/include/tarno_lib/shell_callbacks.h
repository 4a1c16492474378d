#pragma once
// The tray and second-launch callbacks; all run on the UI thread.

#include <string>
#include <vector>

#include "mirel_desktop/app_handle.h"

namespace tarno_lib {

// Shows, unminimizes and focuses `main`; each request is made even when the one before failed.
void bring_back_main_window(mirel_desktop::AppHandle& app);
// "show" brings the main window back, "quit" ends the program with exit code 0; other ids nothing.
void on_tray_menu(mirel_desktop::AppHandle& app, const std::string& id);
void on_second_instance(mirel_desktop::AppHandle& app, std::vector<std::string> args, std::string cwd);

}  // namespace tarno_lib
