#include "tarno_lib/windows/main_placement.h"

#include <memory>
#include <mutex>

#include "mirel_desktop/app_handle.h"
#include "tarno_lib/windows/capture_exclusion.h"

namespace tarno_lib {
namespace {

// Managed state of the application, made on first use.
struct KeptPlacement {
  std::mutex mutex;
  std::optional<EditorPlacement> placement;
};

std::shared_ptr<KeptPlacement> kept(mirel_desktop::AppHandle& app) {
  app.state().manage(std::make_shared<KeptPlacement>());
  return app.state().get<KeptPlacement>();
}

}  // namespace

void remember_main_window(mirel_desktop::AppHandle& app, mirel_desktop::Window& main) {
  if (auto handle = main.native_handle(); handle && is_excluded_from_capture(*handle)) return;
  std::optional<EditorPlacement> now;
  mirel_platform::Result<bool> maximized = main.maximized();
  mirel_platform::Result<mirel_desktop::ScreenRect> rect = main.outer_rect();
  if (maximized && *maximized) {
    now = EditorPlacement{};
  } else if (maximized && rect) {
    now = EditorPlacement{false, *rect};
  }
  auto state = kept(app);
  std::lock_guard lock(state->mutex);
  state->placement = now;
}

std::optional<EditorPlacement> remembered_main_window(mirel_desktop::AppHandle& app) {
  auto state = kept(app);
  std::lock_guard lock(state->mutex);
  return state->placement;
}

}  // namespace tarno_lib
