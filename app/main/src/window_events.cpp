// The window-event listener: a close request reaches into the running engine; the main window's
// page load is announced.

#include "tarno_lib/main/window_events.h"

#include "mirel_platform/log.h"
#include "tarno_lib/engine.h"
#include "tarno_lib/engine/engine_core.h"
#include "tarno_lib/logging.h"

namespace tarno_lib {

void on_main_page_loaded(mirel_desktop::Window& window, mirel_desktop::WindowEvent event) {
  if (event != mirel_desktop::WindowEvent::PageLoaded || window.label() != "main") return;
  MLOG_INFO(kLogTarget, "TARNO is up: its window is open");
}

void on_window_close_requested(mirel_desktop::AppHandle& app, mirel_desktop::Window&,
                               mirel_desktop::WindowEvent event) {
  if (event != mirel_desktop::WindowEvent::CloseRequested) return;
  auto engine = app.state().get<Engine>();
  if (!engine) return;
  if (auto core = engine->ready()) (*core)->export_cancel.exchange(true, std::memory_order_seq_cst);
}

}  // namespace tarno_lib
