#include "tarno_lib/app_setup.h"

#include "mirel_platform/thread.h"
#include "tarno_lib/dnd/dnd.h"
#include "tarno_lib/logging.h"
#include "tarno_lib/managed_state.h"
#include "tarno_lib/shell_callbacks.h"

namespace tarno_lib {

std::filesystem::path log_folder(mirel_desktop::AppHandle& app) {
  auto local = app.local_data_dir();
  if (!local) return "logs";
  return *local / "logs";
}

SetupSteps default_setup_steps(std::optional<mirel_desktop::Icon> tray_icon, EngineFactory factory) {
  SetupSteps steps;
  steps.init_logging = [](std::filesystem::path folder) { init_logging(std::move(folder)); };
  // Banners a take left off (it ended without its own restore, e.g. killed) come back on.
  steps.restore_notifications = [] { dnd::restore(dnd::system_place()); };
  steps.make_runtime = [] {
    auto runtime = Runtime::create_default();
    // Lives until the process ends: its threads are never stopped or joined.
    new std::shared_ptr<Runtime>(runtime);
    return runtime;
  };
  steps.start_engine_thread = [factory = std::move(factory)](
                                  std::shared_ptr<Engine> engine,
                                  std::shared_ptr<Runtime> runtime) -> mirel_platform::Status {
    auto thread = mirel_platform::spawn_thread(
        "", [engine, runtime, factory] { engine_thread(engine, runtime, factory); }, kEngineThreadStack);
    if (!thread) return mirel_platform::fail_text(thread.error());
    thread->detach();
    return {};
  };
  steps.tray_icon = std::move(tray_icon);
  return steps;
}

mirel_platform::Status app_setup(mirel_desktop::AppHandle& app, const SetupSteps& steps) {
  steps.init_logging(log_folder(app));
  steps.restore_notifications();

  auto runtime = steps.make_runtime();
  app.state().manage(runtime);
  auto engine = std::make_shared<Engine>();
  app.state().manage(engine);
  app.state().manage(std::make_shared<HotkeyState>());
  app.state().manage(std::make_shared<BorderState>());

  // A thread that cannot be created is fatal (the text reads "failed to spawn thread: ...").
  if (auto started = steps.start_engine_thread(app.state().get<Engine>(), app.state().get<Runtime>()); !started)
    mirel_platform::panic(started.error());

  if (auto* main = app.window("main")) (void)main->maximize();

  mirel_desktop::TraySpec tray;
  tray.id = "main";
  tray.icon = steps.tray_icon;
  tray.tooltip = kProductName;
  tray.menu = {{"show", std::string("Open ") + kProductName}, {"quit", std::string("Quit ") + kProductName}};
  tray.on_menu = [&app](const std::string& id) { on_tray_menu(app, id); };
  if (auto built = app.create_tray(std::move(tray)); !built) return built;
  return {};
}

}  // namespace tarno_lib
