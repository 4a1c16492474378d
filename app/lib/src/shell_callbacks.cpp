#include "tarno_lib/shell_callbacks.h"

namespace tarno_lib {

void bring_back_main_window(mirel_desktop::AppHandle& app) {
  mirel_desktop::Window* main = app.window("main");
  if (!main) return;
  (void)main->show();
  (void)main->unminimize();
  (void)main->set_focus();
}

void on_tray_menu(mirel_desktop::AppHandle& app, const std::string& id) {
  if (id == "show") {
    bring_back_main_window(app);
  } else if (id == "quit") {
    app.exit(0);
  }
}

void on_second_instance(mirel_desktop::AppHandle& app, std::vector<std::string>, std::string) {
  bring_back_main_window(app);
}

}  // namespace tarno_lib
