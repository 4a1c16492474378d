#include "tarno_lib/commands/dispatcher.h"

#include <gtest/gtest.h>

#include <future>
#include <set>

#include "command_fixture.h"
#include "mirel_platform/thread.h"

namespace tarno_lib::commands {
namespace {

using testing::Answered;
using testing::CommandApp;
using testing::make_call;

TEST(CommandTable, IsCompleteWithEveryNameOnce) {
  EXPECT_EQ(table_problems(), std::vector<std::string>{});
  std::set<std::string_view> names;
  size_t runs[3] = {};
  for (const auto& entry : command_table()) {
    EXPECT_TRUE(names.insert(entry.name).second) << entry.name;
    EXPECT_TRUE(entry.body) << entry.name;
    ++runs[int(entry.runs)];
  }
  EXPECT_EQ(names.size(), 126u);
  // 90 synchronous and 36 others, but the six zoom edits, undo and redo run where they are delivered,
  // and enter_overlay, enter_stopbar and cancel_record_flow wait off the UI thread for the window
  // manager.
  EXPECT_EQ(runs[int(Runs::Sync)], 95u);
  EXPECT_EQ(runs[int(Runs::Async)] + runs[int(Runs::Blocking)], 31u);
  for (const char* blocking : {"list_cameras", "set_camera_preview", "audio_track"}) {
    EXPECT_EQ(find_command(blocking)->runs, Runs::Blocking) << blocking;
  }
  for (const auto& entry : command_table()) {
    ASSERT_TRUE(find_command(entry.name)) << entry.name;
    EXPECT_EQ(find_command(entry.name)->name, entry.name);
    EXPECT_EQ(find_command(entry.name)->body, entry.body) << entry.name;
  }
}

TEST(CommandTable, EveryNameReachesItsWrapperOnItsThread) {
  CommandApp c;
  for (const auto& entry : command_table()) {
    auto answered = std::make_shared<Answered>();
    ASSERT_TRUE(c.app.on_ui([&] {
      return dispatch_command(make_call(c.app, std::string(entry.name), nlohmann::json::object(), answered));
    })) << entry.name;
    if (entry.runs == Runs::Sync) {
      EXPECT_TRUE(answered->answer) << entry.name;
      EXPECT_EQ(c.runtime->run_pending(), 0u) << entry.name;
    } else {
      // Spawned before any argument was read; the work answers when it runs.
      EXPECT_FALSE(answered->answer) << entry.name;
      EXPECT_EQ(c.runtime->run_pending(), 1u) << entry.name;
      c.app.drain();
    }
    EXPECT_TRUE(answered->answer) << entry.name;
  }
}

TEST(CommandTable, NamesOutsideTheTableAreLeftUnanswered) {
  CommandApp c;
  const std::string refused[] = {"",
                                 " seek",
                                 "seek ",
                                 "add_bo",
                                 "add_boxx",
                                 "Seek",
                                 "ADD_BOX",
                                 "get_prefs",
                                 "set_pre",
                                 std::string(25, 'a'),
                                 "plugin:app|version",
                                 std::string("seek\0", 5),
                                 "plan_filler_cuts"};
  for (const auto& name : refused) {
    auto answered = std::make_shared<Answered>();
    EXPECT_FALSE(dispatch_command(make_call(c.app, name, nlohmann::json::object(), answered))) << name;
    EXPECT_FALSE(answered->answer) << name;
  }
  EXPECT_EQ(c.runtime->run_pending(), 0u);
}

TEST(CommandTable, AsyncCommandsNeedTheRuntime) {
  tarno_lib::testing::FakeApp app;
  app.state().manage(std::make_shared<Engine>());
  auto answered = std::make_shared<Answered>();
  ASSERT_TRUE(dispatch_command(make_call(app, "cancel_export", nlohmann::json::object(), answered)));
  EXPECT_EQ(answered->error(),
            "state not managed for field `runtime` on command `cancel_export`. You must call `.manage()` before "
            "using this command");
}

TEST(CommandTable, TasksRunOnTheRuntimeThreads) {
  tarno_lib::testing::FakeApp app;
  auto engine = std::make_shared<Engine>();
  app.state().manage(engine);
  auto runtime = Runtime::create({.task_workers = 2, .job_workers = 1});
  app.state().manage(runtime);
  engine->fill(std::string("no GPU"));
  std::promise<std::string> answered;
  auto call = make_call(app, "cancel_export", nlohmann::json::object(), nullptr);
  call.resolver = mirel_desktop::Resolver([&](mirel_desktop::Answer a) {
    answered.set_value(std::get<mirel_desktop::ErrorText>(a).text + " on " + mirel_platform::current_thread_name());
  });
  ASSERT_TRUE(dispatch_command(std::move(call)));
  auto text = answered.get_future();
  ASSERT_EQ(text.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(text.get().starts_with("engine failed to start: no GPU on tarno-task-"));
}

}  // namespace
}  // namespace tarno_lib::commands
