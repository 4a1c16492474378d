#pragma once
// The set-up step, run once on the UI thread when the event loop starts: logging, notification
// restore, the application's runtime, the three managed states, the Engine thread, the main window
// and the tray.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "mirel_desktop/app_handle.h"
#include "mirel_platform/result.h"
#include "tarno_lib/engine.h"
#include "tarno_lib/runtime.h"

namespace tarno_lib {

inline constexpr const char* kProductName = "TARNO";
inline constexpr size_t kEngineThreadStack = 2 * 1024 * 1024;

// The steps app_setup calls out to; the defaults are the real ones.
struct SetupSteps {
  std::function<void(std::filesystem::path)> init_logging;
  // Turns notifications back on when an earlier run left them muted; failures are its own.
  std::function<void()> restore_notifications;
  // The application's runtime; it is managed state, so commands and the engine reach it.
  std::function<std::shared_ptr<Runtime>()> make_runtime;
  std::function<mirel_platform::Status(std::shared_ptr<Engine>, std::shared_ptr<Runtime>)> start_engine_thread;
  std::optional<mirel_desktop::Icon> tray_icon;
};

// Without a factory the engine is not part of the build and engine commands answer "engine-starting".
SetupSteps default_setup_steps(std::optional<mirel_desktop::Icon> tray_icon, EngineFactory factory);

mirel_platform::Status app_setup(mirel_desktop::AppHandle& app, const SetupSteps& steps);

// The log folder: local app data / identifier / "logs", or the relative "logs".
std::filesystem::path log_folder(mirel_desktop::AppHandle& app);

}  // namespace tarno_lib
