#include "tarno_lib/app_setup.h"

#include <gtest/gtest.h>

#include "fake_app.h"
#include "tarno_lib/managed_state.h"
#include "tarno_lib/shell_callbacks.h"

namespace tarno_lib {
namespace {

using testing::FakeApp;

struct Recorder {
  FakeApp app;
  std::shared_ptr<Engine> engine_given;
  SetupSteps steps() {
    SetupSteps s;
    s.init_logging = [this](std::filesystem::path folder) { app.log.push_back("init_logging " + folder.string()); };
    s.restore_notifications = [this] { app.log.push_back("restore_notifications"); };
    s.make_runtime = [] { return Runtime::create({.task_workers = 0, .job_workers = 0}); };
    s.start_engine_thread = [this](std::shared_ptr<Engine> engine, std::shared_ptr<Runtime>) -> mirel_platform::Status {
      app.log.push_back(std::string("engine_thread ") + (app.state().get<BorderState>() ? "after states" : "early"));
      engine_given = std::move(engine);
      return {};
    };
    return s;
  }
};

TEST(AppSetup, RunsItsStepsInOrder) {
  Recorder r;
  r.app.add_window("main");
  ASSERT_TRUE(r.app.on_ui([&] { return app_setup(r.app, r.steps()); }));
  EXPECT_EQ(r.app.log, (std::vector<std::string>{"init_logging /data/com.tarno.desktop/logs", "restore_notifications",
                                                 "engine_thread after states", "main.maximize", "tray"}));
  auto engine = r.app.state().get<Engine>();
  ASSERT_TRUE(engine);
  EXPECT_EQ(engine, r.engine_given);  // the Engine thread holds the second reference
  EXPECT_EQ(engine->ready().error(), "engine-starting");
  EXPECT_TRUE(r.app.state().get<HotkeyState>());
  EXPECT_TRUE(r.app.state().get<Runtime>());
  ASSERT_TRUE(r.app.state().get<BorderState>());
  EXPECT_FALSE(r.app.state().get<BorderState>()->capture_rect());

  ASSERT_EQ(r.app.trays.size(), 1u);
  const auto& tray = r.app.trays[0];
  EXPECT_EQ(tray.tooltip, "TARNO");
  EXPECT_FALSE(tray.icon);  // no icon configured: none, and the menu still works
  ASSERT_EQ(tray.menu.size(), 2u);
  EXPECT_EQ(tray.menu[0].id, "show");
  EXPECT_EQ(tray.menu[0].text, "Open TARNO");
  EXPECT_EQ(tray.menu[1].id, "quit");
  EXPECT_EQ(tray.menu[1].text, "Quit TARNO");
  r.app.on_ui([&] { tray.on_menu("quit"); });
  EXPECT_EQ(r.app.exit_code, 0);
}

TEST(AppSetup, ToleratesMissingFolderMissingWindowAndRefusedMaximize) {
  Recorder r;
  r.app.data_dir.reset();
  ASSERT_TRUE(r.app.on_ui([&] { return app_setup(r.app, r.steps()); }));
  EXPECT_EQ(r.app.log.front(), "init_logging logs");
  EXPECT_EQ(r.app.log.back(), "tray");
  EXPECT_TRUE(r.app.state().get<Engine>());

  Recorder refused;
  refused.app.add_window("main").refuse = true;
  EXPECT_TRUE(refused.app.on_ui([&] { return app_setup(refused.app, refused.steps()); }));
}

TEST(AppSetup, TrayFailureFailsAndThreadFailureIsFatal) {
  Recorder r;
  r.app.tray_error = "tray icon could not be created";
  auto status = r.app.on_ui([&] { return app_setup(r.app, r.steps()); });
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), "tray icon could not be created");

  Recorder t;
  auto steps = t.steps();
  steps.start_engine_thread = [](std::shared_ptr<Engine>, std::shared_ptr<Runtime>) -> mirel_platform::Status {
    return mirel_platform::fail_text("failed to spawn thread: Resource temporarily unavailable (os error 11)");
  };
  try {
    (void)t.app.on_ui([&] { return app_setup(t.app, steps); });
    FAIL() << "expected a fatal error";
  } catch (const mirel_platform::PanicError& error) {
    EXPECT_STREQ(error.what(), "failed to spawn thread: Resource temporarily unavailable (os error 11)");
  }
}

TEST(AppSetup, SecondRegistrationOfAStateIsDiscarded) {
  Recorder r;
  auto first = std::make_shared<Engine>();
  ASSERT_TRUE(r.app.state().manage(first));
  ASSERT_TRUE(r.app.on_ui([&] { return app_setup(r.app, r.steps()); }));
  EXPECT_EQ(r.app.state().get<Engine>(), first);
  EXPECT_EQ(r.engine_given, first);  // the Engine thread fills the registered slot
}

TEST(ShellCallbacks, BringBackMakesEveryRequestEvenWhenRefused) {
  FakeApp app;
  app.add_window("main").refuse = true;
  app.add_window("teleprompter");
  app.on_ui([&] { on_tray_menu(app, "show"); });
  app.on_ui([&] { on_second_instance(app, {"--flag", "file.mp4"}, "/elsewhere"); });
  app.on_ui([&] { on_tray_menu(app, "other"); });
  EXPECT_EQ(app.log, (std::vector<std::string>{"main.show", "main.unminimize", "main.set_focus", "main.show",
                                               "main.unminimize", "main.set_focus"}));
  EXPECT_FALSE(app.exit_code);

  FakeApp empty;
  empty.on_ui([&] { on_tray_menu(empty, "show"); });
  EXPECT_TRUE(empty.log.empty());
}

}  // namespace
}  // namespace tarno_lib
