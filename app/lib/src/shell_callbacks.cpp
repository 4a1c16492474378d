#include "tarno_lib/shell_callbacks.h"

#include "tarno_lib/engine.h"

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

void on_window_close_requested(mirel_desktop::AppHandle& app, mirel_desktop::Window&,
                               mirel_desktop::WindowEvent event) {
  if (event != mirel_desktop::WindowEvent::CloseRequested) return;
  auto engine = app.state().get<Engine>();
  if (!engine) return;
  if (auto core = engine->ready()) (*core)->export_cancel.exchange(true, std::memory_order_seq_cst);
}

}  // namespace tarno_lib
