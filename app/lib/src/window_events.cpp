// The window-event listener: the one shell callback that reaches into the running engine.

#include "tarno_lib/engine.h"
#include "tarno_lib/engine/engine_core.h"
#include "tarno_lib/shell_callbacks.h"

namespace tarno_lib {

void on_window_close_requested(mirel_desktop::AppHandle& app, mirel_desktop::Window&,
                               mirel_desktop::WindowEvent event) {
  if (event != mirel_desktop::WindowEvent::CloseRequested) return;
  auto engine = app.state().get<Engine>();
  if (!engine) return;
  if (auto core = engine->ready()) (*core)->export_cancel.exchange(true, std::memory_order_seq_cst);
}

}  // namespace tarno_lib
