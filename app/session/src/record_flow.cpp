#include "tarno_lib/session/record_flow.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>
#include <type_traits>

#include "mirel_platform/log.h"
#include "mirel_platform/try.h"
#include "mirel_platform/x11_desktop.h"
#include "tarno_lib/engine/capture_settings.h"
#include "tarno_lib/session/take_windows.h"
#include "tarno_lib/teleprompter/teleprompter.h"
#include "tarno_lib/windows/capture_exclusion.h"
#include "tarno_lib/windows/main_placement.h"
#include "tarno_lib/windows/window_list.h"
#include "tarno_lib/windows/window_modes.h"

namespace tarno_lib::session {

using mirel_desktop::ScreenRect;
using mirel_platform::fail_text;
using mirel_platform::Result;
using mirel_platform::Status;

namespace {

constexpr const char* kCommandsTarget = "tarno_lib::commands";
// How often the wait for the window manager to let main go says that it still waits; then the time
// the windows below take to paint.
constexpr std::chrono::milliseconds kWithdrawLook{1500};
constexpr std::chrono::milliseconds kHiddenSettle{120};
constexpr int kBarWidth = 384, kBarHeight = 300, kBarMargin = 24;
constexpr int kLargeWidth = 560, kLargeHeight = 420;

int64_t overlap_area(const ScreenRect& a, const ScreenRect& b) {
  const int64_t w = std::min<int64_t>(int64_t(a.x) + a.w, int64_t(b.x) + b.w) - std::max(a.x, b.x);
  const int64_t h = std::min<int64_t>(int64_t(a.y) + a.h, int64_t(b.y) + b.h) - std::max(a.y, b.y);
  return w > 0 && h > 0 ? w * h : 0;
}

// The distance between two rectangles along both axes, squared.
int64_t distance_squared(const ScreenRect& a, const ScreenRect& b) {
  auto gap = [](int64_t a0, int64_t a1, int64_t b0, int64_t b1) { return std::max<int64_t>({0, b0 - a1, a0 - b1}); };
  const int64_t dx = gap(a.x, int64_t(a.x) + a.w, b.x, int64_t(b.x) + b.w);
  const int64_t dy = gap(a.y, int64_t(a.y) + a.h, b.y, int64_t(b.y) + b.h);
  return dx * dx + dy * dy;
}

// The teleprompter's rectangle while it is on the screen.
std::optional<ScreenRect> teleprompter_rect(mirel_desktop::AppHandle& app) {
  mirel_desktop::Window* prompter = app.window(teleprompter::kLabel);
  if (!prompter) return std::nullopt;
  if (Result<bool> minimised = prompter->minimized(); minimised && *minimised) return std::nullopt;
  Result<ScreenRect> rect = prompter->outer_rect();
  if (!rect) return std::nullopt;
  return *rect;
}

std::optional<FlowDisplay> primary_of(const std::vector<FlowDisplay>& displays) {
  for (const FlowDisplay& d : displays) {
    if (d.primary) return d;
  }
  return std::nullopt;
}

// The display with exactly this rectangle, else the primary one.
std::optional<FlowDisplay> matching_or_primary(const std::vector<FlowDisplay>& displays, const ScreenRect& rect) {
  for (const FlowDisplay& d : displays) {
    if (d.rect == rect) return d;
  }
  return primary_of(displays);
}

std::optional<FlowDisplay> display_of_window(mirel_desktop::Window& window, const std::vector<FlowDisplay>& displays) {
  Result<ScreenRect> outer = window.outer_rect();
  if (!outer) return std::nullopt;
  return display_of(displays, *outer);
}

MonitorTarget monitor_target(const FlowDisplay& d) {
  return {d.name, d.rect.x, d.rect.y, uint32_t(std::max(d.rect.w, 0)), uint32_t(std::max(d.rect.h, 0))};
}

// Runs `work` on the UI thread and waits for its value, however long the UI thread takes to come to it.
template <class F>
std::invoke_result_t<F&> on_ui(mirel_desktop::AppHandle& app, F&& work) {
  if (app.on_ui_thread()) return work();
  std::packaged_task<std::invoke_result_t<F&>()> task(std::ref(work));
  auto done = task.get_future();
  app.run_on_main_thread([&task] { task(); });
  return done.get();
}

// Waits until the window manager has let main go, however long that takes: a still taken before
// shows the program's own window.
void wait_until_gone(uint64_t window, const FlowSystem& system) {
  if (!system.wait_withdrawn) return;
  const auto hidden_at = std::chrono::steady_clock::now();
  auto waited = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - hidden_at).count();
  };
  for (bool told = false; !system.wait_withdrawn(window, kWithdrawLook);) {
    if (!told) MLOG_WARN(kCommandsTarget, "main window still on screen {} ms after hiding it; waiting", waited());
    told = true;
  }
  MLOG_DEBUG(kCommandsTarget, "main window off the screen after {} ms", waited());
}

}  // namespace

std::optional<FlowDisplay> display_of(const std::vector<FlowDisplay>& displays, const ScreenRect& rect) {
  const FlowDisplay* best = nullptr;
  int64_t best_area = 0;
  for (const FlowDisplay& d : displays) {
    const int64_t area = overlap_area(d.rect, rect);
    if (area > best_area) {
      best = &d;
      best_area = area;
    }
  }
  if (!best) {
    int64_t nearest = INT64_MAX;
    for (const FlowDisplay& d : displays) {
      if (const int64_t gap = distance_squared(d.rect, rect); gap < nearest) {
        best = &d;
        nearest = gap;
      }
    }
  }
  if (!best) return std::nullopt;
  return *best;
}

FlowSystem system_flow(std::function<Result<std::string>(EngineCore&)> backdrop) {
  FlowSystem system;
  system.displays = [] {
    std::vector<FlowDisplay> displays;
    for (const MonitorEntry& m : enumerate_displays()) {
      displays.push_back({m.name, ScreenRect{m.x, m.y, int32_t(m.width), int32_t(m.height)}, 1, m.primary});
    }
    return displays;
  };
  system.client_rect = [](uint64_t window) -> Result<ScreenRect> {
    auto rect = TRY(mirel_platform::x11::client_rect(window));
    return ScreenRect{rect.x, rect.y, rect.width, rect.height};
  };
  system.backdrop = std::move(backdrop);
  system.wait_withdrawn = mirel_platform::x11::wait_until_withdrawn;
  return system;
}

Result<std::string> enter_overlay(mirel_desktop::AppHandle& app, EngineCore* core, BorderState& border,
                                  const std::optional<std::string>& monitor_name, std::optional<int64_t> window,
                                  const FlowSystem& system) {
  const std::vector<FlowDisplay> displays = system.displays();
  std::optional<FlowDisplay> overlay;
  std::optional<ScreenRect> window_rect;
  ScreenRect window_display{};
  // On the UI thread: the target, then main hidden.
  const std::optional<uint64_t> hidden = TRY(on_ui(app, [&]() -> Result<std::optional<uint64_t>> {
    mirel_desktop::Window* main = app.window("main");
    if (!main) return fail_text("no main window");
    if (window) {
      Result<ScreenRect> client = system.client_rect(uint64_t(*window));
      if (!client) return fail_text("capture window is gone: GetClientRect failed: " + client.error());
      window_rect = ScreenRect{client->x, client->y, std::max(client->w, 0), std::max(client->h, 0)};
      if (auto holder = display_of(displays, *window_rect)) window_display = holder->rect;
      overlay = matching_or_primary(displays, window_display);
    } else {
      auto named = monitor_name ? std::ranges::find(displays, *monitor_name, &FlowDisplay::name) : displays.end();
      overlay =
          named != displays.end() ? matching_or_primary(displays, named->rect) : display_of_window(*main, displays);
    }

    if (window_rect) {
      border.set_origin({window_rect->x, window_rect->y});
    } else if (overlay) {
      border.set_origin({overlay->rect.x, overlay->rect.y});
    } else {
      border.set_origin({0, 0});
    }
    if (core) {
      if (overlay) {
        engine::select_monitor(*core, monitor_target(*overlay));
      } else {
        core->window.set(std::nullopt);
        core->monitor.set(std::nullopt);
      }
    }

    remember_main_window(app, *main);
    (void)main->hide();
    Result<uint64_t> id = main->native_handle();
    return id ? std::optional<uint64_t>(*id) : std::nullopt;
  }));

  // Off the UI thread, which paints meanwhile: the wait, then the still.
  if (hidden) wait_until_gone(*hidden, system);
  std::this_thread::sleep_for(kHiddenSettle);
  std::string backdrop;
  if (core && system.backdrop) {
    if (Result<std::string> picture = system.backdrop(*core)) {
      backdrop = std::move(*picture);
    } else {
      MLOG_WARN(kCommandsTarget, "region selector backdrop screenshot failed: {}", picture.error());
    }
  }
  if (core && window_rect) {
    const WindowTarget target{uint64_t(*window), window_rect->x, window_rect->y, uint32_t(window_rect->w),
                              uint32_t(window_rect->h)};
    MonitorTarget display{overlay ? overlay->name : std::string(), window_display.x, window_display.y,
                          uint32_t(std::max(window_display.w, 0)), uint32_t(std::max(window_display.h, 0))};
    (void)engine::select_window(*core, target, std::move(display));
  }

  on_ui(app, [&] {
    mirel_desktop::Window* main = app.window("main");
    if (!main) return;
    (void)exclude_from_capture(*main);
    (void)main->unmaximize();
    if (overlay) {
      (void)main->set_position(overlay->rect.x, overlay->rect.y);
      (void)main->set_size(int(overlay->rect.w / overlay->scale), int(overlay->rect.h / overlay->scale));
    }
    (void)main->set_always_on_top(true);
    (void)main->set_fullscreen(true);
    (void)main->show();
    (void)main->set_focus();
  });
  return backdrop;
}

Status enter_stopbar(mirel_desktop::AppHandle& app, BorderState& border, const FlowSystem& system) {
  // Off the screen while it turns from the overlay into the panel, and shown once it is the panel:
  // the window manager showed each step, the full-screen window shrinking first to the size it had
  // before, the page not yet laid out for it and the rest of it white. Shown again only once the
  // window manager has let it go, so that it takes the window up anew where it is asked to be.
  std::optional<FlowDisplay> display;
  const std::optional<uint64_t> hidden = TRY(on_ui(app, [&]() -> Result<std::optional<uint64_t>> {
    mirel_desktop::Window* main = app.window("main");
    if (!main) return fail_text("no main window");
    display = display_of_window(*main, system.displays());
    (void)main->hide();
    Result<uint64_t> id = main->native_handle();
    return id ? std::optional<uint64_t>(*id) : std::nullopt;
  }));
  if (hidden) wait_until_gone(*hidden, system);
  return on_ui(app, [&]() -> Status {
    mirel_desktop::Window* main = app.window("main");
    if (!main) return fail_text("no main window");
    Status changed = [&]() -> Status {
      if (Status done = main->set_fullscreen(false); !done) return done;
      (void)main->set_resizable(false);
      (void)main->set_maximizable(false);
      if (Status done = main->set_min_size(kBarWidth, kBarHeight); !done) return done;
      if (Status done = main->set_size(kBarWidth, kBarHeight); !done) return done;
      return main->set_always_on_top(true);
    }();
    if (changed && display) {
      const int32_t w = to_physical(kBarWidth, display->scale), h = to_physical(kBarHeight, display->scale);
      const int32_t margin = to_physical(kBarMargin, display->scale);
      const ScreenRect& area = display->rect;
      // The teleprompter is kept clear of the panel at either size.
      std::optional<KeepClear> prompter;
      if (std::optional<ScreenRect> rect = teleprompter_rect(app)) {
        prompter =
            KeepClear{*rect, to_physical(kLargeWidth, display->scale), to_physical(kLargeHeight, display->scale)};
      }
      const ScreenPoint corner = place_stop_bar(area, w, h, margin, border.capture_rect(), prompter)
                                     .value_or(ScreenPoint{area.x + area.w - margin - w, area.y + area.h - margin - h});
      (void)main->set_position(corner.x, corner.y);
    }
    (void)main->show();
    if (changed) (void)exclude_from_capture(*main);
    return changed;
  });
}

Status set_panel_size(mirel_desktop::AppHandle& app, bool large, const FlowSystem& system) {
  mirel_desktop::Window* main = app.window("main");
  if (!main) return fail_text("no main window");
  const int width = large ? kLargeWidth : kBarWidth, height = large ? kLargeHeight : kBarHeight;
  Result<ScreenRect> outer = main->outer_rect();
  std::optional<FlowDisplay> display = outer ? display_of(system.displays(), *outer) : std::nullopt;
  if (!display) {
    (void)main->set_size(width, height);
    return {};
  }
  const ScreenPoint at = resized_panel_position(display->rect, *outer, to_physical(width, display->scale),
                                                to_physical(height, display->scale));
  if (Status done = main->set_size(width, height); !done) return done;
  return main->set_position(at.x, at.y);
}

void show_region_border(BorderState& border) {
  if (std::optional<RegionRect> rect = border.capture_rect()) show_border(border, *rect);
}

void cancel_record_flow(mirel_desktop::AppHandle& app, BorderState& border, HotkeyState& hotkey) {
  take_down_take_windows(app, border, hotkey);
  restore_main_window(app);
}

}  // namespace tarno_lib::session
