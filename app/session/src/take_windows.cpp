#include "tarno_lib/session/take_windows.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "mirel_platform/log.h"
#include "mirel_platform/thread.h"
#include "tarno_lib/engine/capture_settings.h"
#include "tarno_lib/session/key_poll.h"
#include "tarno_lib/session/region_border.h"
#include "tarno_lib/teleprompter/teleprompter.h"
#include "tarno_lib/windows/avoid_rect.h"
#include "tarno_lib/windows/capture_exclusion.h"
#include "tarno_lib/windows/window_modes.h"

namespace tarno_lib::session {

using mirel_platform::Result;
using mirel_platform::Status;

namespace {

constexpr const char* kLogTarget = "tarno_lib::session";
constexpr const char* kMain = "main";
constexpr std::chrono::milliseconds kMinimiseSettle{120};

std::optional<ScreenRect> main_rect(mirel_desktop::Window& main) {
  Result<ScreenRect> rect = main.outer_rect();
  if (!rect) return std::nullopt;
  return *rect;
}

// Window requests go to the UI thread; every failure there is dropped.
void on_ui(mirel_desktop::AppHandle& app, std::function<void()> work) {
  (void)app.run_on_main_thread_and_wait([&work]() -> Status {
    work();
    return {};
  });
}

// Whether the capture leaves the program's own windows out of the picture before a take exists.
bool excluded_before_start(EngineCore& core, const RecordingSources& sources) {
  return engine::captures_window(core, [&sources](const std::optional<std::string>& name) {
    return sources.display_leaves_windows_out && sources.display_leaves_windows_out(name);
  });
}

void start_stop_key(mirel_desktop::AppHandle& app, HotkeyState& hotkey) {
  auto flag = std::make_shared<std::atomic<bool>>(false);
  auto pressed = std::make_shared<std::atomic<int64_t>>(0);
  auto thread = mirel_platform::spawn_thread("stop-key", [&app, flag, pressed] {
    stop_hotkey_thread([&app](std::string_view event) { app.emit(std::string(event), nullptr); }, *flag, pressed.get());
  });
  if (!thread) {
    MLOG_WARN(kLogTarget, "stop key not watched: {}", thread.error());
    return;
  }
  thread->detach();
  // Setting the new handle releases the previous one, which ends its thread.
  hotkey.set(StopHandle(flag, pressed));
}

}  // namespace

bool minimise_main_before_start(bool excluded_before, const std::optional<ScreenRect>& capture_rect,
                                const std::optional<ScreenRect>& main_rect) {
  return !excluded_before && main_window_in_the_way(capture_rect, main_rect);
}

AfterStart plan_after_start(bool excluded_before, bool own_windows_excluded,
                            const std::optional<ScreenRect>& capture_rect, const std::optional<ScreenRect>& main_rect,
                            bool main_minimised) {
  AfterStart plan;
  const bool hide = !excluded_before || !own_windows_excluded;
  if (!hide) {
    plan.exclude_teleprompter = true;
    return plan;
  }
  plan.minimise_main = !main_minimised && main_window_in_the_way(capture_rect, main_rect);
  plan.minimise_teleprompter = true;
  if (capture_rect) plan.avoid = grown(*capture_rect, kCaptureClearance);
  return plan;
}

void show_border(BorderState& border, const ScreenRect& rect) {
  if (border.running()) return;
  Result<RegionBorder> started = start_region_border(rect);
  if (!started) {
    MLOG_WARN(kLogTarget, "region border not shown: {}", started.error());
    return;
  }
  auto shared = std::make_shared<RegionBorder>(std::move(*started));
  border.set_thread(BorderThread{.native_id = shared->thread_id(), .quit = [shared] { shared->stop(); }});
}

Status start_take(mirel_desktop::AppHandle& app, EngineCore& core, BorderState& border, HotkeyState& hotkey,
                  const RecordingSources& sources) {
  const std::optional<ScreenRect> capture_rect = border.capture_rect();
  const bool excluded_before = excluded_before_start(core, sources);

  bool minimised = false;
  on_ui(app, [&] {
    mirel_desktop::Window* main = app.window(kMain);
    if (!main) return;
    if (minimise_main_before_start(excluded_before, capture_rect, capture_rect ? main_rect(*main) : std::nullopt)) {
      minimised = true;
      (void)main->minimize();
    }
    (void)exclude_from_capture(*main);
  });
  if (minimised) std::this_thread::sleep_for(kMinimiseSettle);

  // What the take meets while it runs reaches every page at once.
  RecordingSources told = sources;
  if (!told.on_warning)
    told.on_warning = [&app](const std::string& warning) { app.emit("recording-warning", warning); };
  if (Status started = start_recording(core, told); !started) {
    // The window work of a start that failed is undone: the user sees the program and its answer.
    restore_main_window(app);
    return started;
  }
  const bool own_excluded = own_windows_excluded(core);

  std::optional<ScreenRect> avoid;
  on_ui(app, [&] {
    mirel_desktop::Window* main = app.window(kMain);
    mirel_desktop::Window* prompter = app.window(teleprompter::kLabel);
    const std::optional<ScreenRect> rect = main && capture_rect ? main_rect(*main) : std::nullopt;
    bool main_minimised = false;
    if (main) {
      Result<bool> state = main->minimized();
      main_minimised = state && *state;
    }
    const AfterStart plan = plan_after_start(excluded_before, own_excluded, capture_rect, rect, main_minimised);
    if (main && plan.minimise_main) (void)main->minimize();
    if (prompter && plan.minimise_teleprompter) (void)prompter->minimize();
    if (prompter && plan.exclude_teleprompter) (void)exclude_from_capture(*prompter);
    avoid = plan.avoid;
  });

  if (capture_rect) show_border(border, *capture_rect);
  if (avoid) set_avoid_rect(app, avoid->x, avoid->y, avoid->w, avoid->h);
  teleprompter::emit_teleprompter_play(app);
  if (sources.key_threads) start_stop_key(app, hotkey);
  return {};
}

void take_down_take_windows(mirel_desktop::AppHandle& app, BorderState& border, HotkeyState& hotkey) {
  hotkey.stop();
  border.stop();
  clear_avoid_rect(app);
  teleprompter::emit_teleprompter_pause(app);
}

int64_t stop_press_tick(int64_t arrived, uint64_t arrived_ms, std::optional<double> pressed_at_ms, int64_t key_press,
                        int64_t frequency) {
  constexpr int64_t kLongestDelayMs = 60'000;
  int64_t pressed = arrived;
  if (pressed_at_ms && std::isfinite(*pressed_at_ms)) {
    const double before_ms = std::clamp(double(arrived_ms) - *pressed_at_ms, 0.0, double(kLongestDelayMs));
    pressed = arrived - int64_t(before_ms * double(frequency) / 1000.0);
  } else if (key_press > 0) {
    pressed = key_press;
  }
  const int64_t earliest = arrived - int64_t(double(kLongestDelayMs) * double(frequency) / 1000.0);
  return std::clamp(pressed, earliest, arrived);
}

Result<RecordingSummary> finish_take(mirel_desktop::AppHandle& app, EngineCore& core, int64_t stop_tick) {
  Result<RecordingSummary> summary = finish_recording(core, stop_tick);
  restore_main_window(app);
  return summary;
}

}  // namespace tarno_lib::session
