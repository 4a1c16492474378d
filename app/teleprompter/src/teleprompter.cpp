#include "tarno_lib/teleprompter/teleprompter.h"

#include <algorithm>

#include "mirel_platform/try.h"
#include "tarno_lib/windows/capture_exclusion.h"

namespace tarno_lib::teleprompter {

std::optional<std::pair<double, double>> position_on(const std::optional<mirel_desktop::DisplayInfo>& display) {
  if (!display) return std::nullopt;
  const double x = std::max(0.0, display->width - kWidth - kMargin);
  const double y = std::max(0.0, (display->height - kHeight) / 2);
  return std::pair{x, y};
}

mirel_desktop::WindowConfig window_config(const std::optional<mirel_desktop::DisplayInfo>& display) {
  mirel_desktop::WindowConfig config;
  config.label = kLabel;
  config.page = "teleprompter.html";
  config.title = "Teleprompter";
  config.width = int(kWidth);
  config.height = int(kHeight);
  config.min_width = 280;
  config.min_height = 240;
  config.resizable = true;
  config.decorations = false;
  config.always_on_top = true;
  // Above the region selector too, a full-screen window that the window manager puts over every
  // window on top but its own.
  config.above = "main";
  config.skip_taskbar = true;
  if (auto at = position_on(display)) {
    config.x = at->first;
    config.y = at->second;
  }
  return config;
}

// Both run as tasks of the runtime; the window work is the UI thread's.
mirel_platform::Status open_teleprompter(mirel_desktop::AppHandle& app) {
  auto display = app.primary_display();
  return app.run_on_main_thread_and_wait([&app, display]() -> mirel_platform::Status {
    if (mirel_desktop::Window* existing = app.window(kLabel)) {
      (void)existing->unminimize();
      (void)existing->show();
      (void)existing->set_focus();
      return {};
    }
    auto window = TRY(app.create_window(window_config(display)));
    return exclude_from_capture(*window);
  });
}

mirel_platform::Status close_teleprompter(mirel_desktop::AppHandle& app) {
  return app.run_on_main_thread_and_wait([&app]() -> mirel_platform::Status {
    if (mirel_desktop::Window* window = app.window(kLabel)) (void)window->close();
    return {};
  });
}

void emit_teleprompter_play(mirel_desktop::AppHandle& app) { app.emit("tp://play", nullptr); }
void emit_teleprompter_pause(mirel_desktop::AppHandle& app) { app.emit("tp://pause", nullptr); }

}  // namespace tarno_lib::teleprompter
