#include "tarno_lib/windows/capture_exclusion.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>

#include "mirel_capture/excluded_windows.h"
#include "mirel_desktop/app_handle.h"
#include "mirel_platform/log.h"
#include "mirel_platform/try.h"
#include "mirel_platform/x11_desktop.h"
#include "tarno_lib/windows/avoid_rect.h"
#include "tarno_lib/windows/main_placement.h"

namespace tarno_lib {
namespace {

constexpr const char* kLogTarget = "tarno_lib::windows";
constexpr const char* kMainLabel = "main";
constexpr int kMinWidth = 880, kMinHeight = 560;

}  // namespace

mirel_platform::Status exclude_from_capture(mirel_desktop::Window& window) {
  auto handle = TRY(window.native_handle());
  static std::once_flag told;
  std::call_once(told, [] {
    if (capture_exclusion_hides_from_display_capture()) {
      MLOG_INFO(kLogTarget, "display captures leave excluded windows out (Composite)");
    } else {
      MLOG_INFO(kLogTarget, "display captures cannot leave windows out here; covering windows are minimised instead");
    }
  });
  mirel_capture::exclude_window(static_cast<uint32_t>(handle));
  return {};
}

bool capture_exclusion_hides_from_display_capture() { return mirel_capture::display_capture_excludes_windows(); }

bool is_excluded_from_capture(uint64_t window_id) {
  return window_id <= UINT32_MAX && mirel_capture::is_window_excluded(static_cast<uint32_t>(window_id));
}

namespace {

// Back to the editor: each step on its own, a refused one does not stop the rest. UI thread.
void make_main_the_editor(mirel_desktop::AppHandle& app, mirel_desktop::Window& main) {
  (void)main.set_resizable(true);
  (void)main.set_maximizable(true);
  (void)main.set_fullscreen(false);
  (void)main.set_always_on_top(false);
  (void)main.unminimize();
  (void)main.set_min_size(kMinWidth, kMinHeight);
  // The editor comes back as it stood before the take; maximised when that is not known.
  const std::optional<EditorPlacement> before = remembered_main_window(app);
  if (before && !before->maximized) {
    (void)main.set_size(std::max(before->rect.w, kMinWidth), std::max(before->rect.h, kMinHeight));
    (void)main.set_position(before->rect.x, before->rect.y);
  } else {
    (void)main.set_size(1100, 720);
    (void)main.maximize();
  }
  (void)main.show();
  (void)main.set_focus();
}

}  // namespace

void restore_main_window(mirel_desktop::AppHandle& app) {
  if (app.on_ui_thread()) {
    if (mirel_desktop::Window* main = app.window(kMainLabel)) {
      if (auto handle = main->native_handle()) mirel_capture::include_window(static_cast<uint32_t>(*handle));
      make_main_the_editor(app, *main);
    }
    return;
  }
  // Off the screen while it turns back into the editor, and shown again once the window manager has
  // let it go, so that it takes the window up as the editor: it showed each step, the small panel
  // first grown to the editor's least size where it stood, then moved to a corner, its text cut off.
  auto hidden = std::make_shared<std::promise<std::optional<uint64_t>>>();
  auto handle = hidden->get_future();
  app.run_on_main_thread([&app, hidden] {
    std::optional<uint64_t> id;
    if (mirel_desktop::Window* main = app.window(kMainLabel)) {
      if (auto native = main->native_handle()) {
        mirel_capture::include_window(static_cast<uint32_t>(*native));
        id = *native;
      }
      (void)main->hide();
    }
    hidden->set_value(id);
  });
  if (const std::optional<uint64_t> id = handle.get()) {
    while (!mirel_platform::x11::wait_until_withdrawn(*id, std::chrono::seconds(2))) {
      MLOG_DEBUG(kLogTarget, "main window still on screen; waiting for it to leave before it comes back");
    }
  }
  app.run_on_main_thread([&app] {
    if (mirel_desktop::Window* main = app.window(kMainLabel)) make_main_the_editor(app, *main);
  });
}

void set_avoid_rect(mirel_desktop::AppHandle& app, int32_t x, int32_t y, int32_t width, int32_t height) {
  set_avoid_rect(x, y, width, height);
  app.run_on_main_thread([&app] {
    if (mirel_desktop::Window* main = app.window(kMainLabel)) {
      main->set_move_filter(constrain_main_window_move);
    }
  });
}

void clear_avoid_rect(mirel_desktop::AppHandle& app) {
  clear_avoid_rect();
  app.run_on_main_thread([&app] {
    if (mirel_desktop::Window* main = app.window(kMainLabel)) main->set_move_filter({});
  });
}

}  // namespace tarno_lib
