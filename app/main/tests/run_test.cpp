#include "tarno_lib/main/run.h"

#include <gtest/gtest.h>

#include "fake_app.h"
#include "tarno_lib/engine/testing/test_engine.h"
#include "tarno_lib/main/window_events.h"

namespace tarno_lib {
namespace {

using testing::FakeApp;

TEST(ShellCallbacks, CloseRequestCancelsExportOnlyWhenEngineReady) {
  FakeApp app;
  auto& teleprompter = app.add_window("teleprompter");
  auto engine = std::make_shared<Engine>();
  app.state().manage(engine);
  app.on_ui([&] { on_window_close_requested(app, teleprompter, mirel_desktop::WindowEvent::CloseRequested); });
  EXPECT_EQ(engine->ready().error(), "engine-starting");

  auto core = testing::test_engine();
  engine->fill(core);
  app.on_ui([&] { on_window_close_requested(app, teleprompter, mirel_desktop::WindowEvent::Focused); });
  EXPECT_FALSE(core->export_cancel);
  app.on_ui([&] { on_window_close_requested(app, teleprompter, mirel_desktop::WindowEvent::CloseRequested); });
  EXPECT_TRUE(core->export_cancel);
  EXPECT_TRUE(app.log.empty());  // the close is never prevented or redirected
}

TEST(Run, RegistersInOrder) {
  mirel_desktop::Builder builder;
  register_app(builder);
  EXPECT_EQ(builder.registrations(), (std::vector<std::string>{"single-instance", "opener", "dialog", "process",
                                                               "updater", "window-event", "setup", "invoke-handler"}));
}

}  // namespace
}  // namespace tarno_lib
