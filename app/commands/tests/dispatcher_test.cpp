#include "tarno_lib/commands/dispatcher.h"

#include <gtest/gtest.h>

#include <set>

#include "command_fixture.h"

namespace tarno_lib::commands {
namespace {

using testing::Answered;
using testing::make_call;

class Dispatcher : public ::testing::Test {
 protected:
  void SetUp() override {
    app.state().manage(std::make_shared<Engine>());
    set_task_spawner([this](std::function<void()> task) { tasks.push_back(std::move(task)); });
  }
  void TearDown() override { set_task_spawner(nullptr); }

  tarno_lib::testing::FakeApp app;
  std::vector<std::function<void()>> tasks;
};

TEST_F(Dispatcher, TableHoldsEachKindAndNameOnce) {
  std::set<std::string_view> names;
  size_t counts[3] = {};
  for (const auto& entry : command_table()) {
    EXPECT_TRUE(names.insert(entry.name).second) << entry.name;
    EXPECT_GE(entry.name.size(), 4u);
    EXPECT_LE(entry.name.size(), 24u);
    EXPECT_TRUE(entry.name.size() != 5 && entry.name.size() != 6) << entry.name;
    ++counts[int(entry.kind)];
  }
  EXPECT_EQ(names.size(), 125u);
  EXPECT_EQ(counts[int(CommandKind::Wrapper)], 80u);
  EXPECT_EQ(counts[int(CommandKind::Task)], 36u);
  EXPECT_EQ(counts[int(CommandKind::Inline)], 9u);
  for (const char* task : {"seek", "undo", "export_gif", "cancel_export", "open_teleprompter", "redo"}) {
    ASSERT_TRUE(find_command(task)) << task;
    EXPECT_EQ(find_command(task)->kind, CommandKind::Task) << task;
  }
}

TEST_F(Dispatcher, EveryNameReachesItsRoute) {
  for (const auto& entry : command_table()) {
    auto answered = std::make_shared<Answered>();
    tasks.clear();
    ASSERT_TRUE(dispatch_command(make_call(app, std::string(entry.name), nlohmann::json::object(), answered)))
        << entry.name;
    if (entry.kind == CommandKind::Task) {
      // Spawned before any argument was read; the task answers when it runs.
      ASSERT_EQ(tasks.size(), 1u) << entry.name;
      EXPECT_FALSE(answered->answer) << entry.name;
      tasks[0]();
    } else {
      EXPECT_TRUE(tasks.empty()) << entry.name;
    }
    ASSERT_TRUE(answered->answer) << entry.name;
    if (entry.body == find_command("seek")->body) {
      ASSERT_TRUE(answered->is_error()) << entry.name;
      EXPECT_EQ(answered->error(), not_available_text(entry.name));
    } else if (answered->is_error()) {
      // Built here: an argument error naming the command, or the Engine guard.
      EXPECT_NE(answered->error(), not_available_text(entry.name)) << entry.name;
    }
  }
}

TEST_F(Dispatcher, NamesOutsideTheTableAreLeftUnanswered) {
  const std::string refused[] = {"",
                                 "Seek",
                                 " seek",
                                 "seek ",
                                 "add_bo",
                                 "add_boxx",
                                 "abcde",
                                 "abcdef",
                                 std::string(25, 'a'),
                                 "plugin:app|version",
                                 "ADD_BOX",
                                 "get_prefs",
                                 std::string("seek\0", 5),
                                 "set_pre"};
  for (const auto& name : refused) {
    auto answered = std::make_shared<Answered>();
    EXPECT_FALSE(dispatch_command(make_call(app, name, nlohmann::json::object(), answered))) << name;
    EXPECT_FALSE(answered->answer) << name;
  }
  EXPECT_TRUE(tasks.empty());
}

TEST_F(Dispatcher, NamesOfOneLengthAreToldApart) {
  EXPECT_NE(find_command("add_box"), find_command("add_cut"));
  EXPECT_EQ(find_command("add_box")->kind, CommandKind::Inline);
  EXPECT_EQ(find_command("add_cut")->kind, CommandKind::Wrapper);
  EXPECT_EQ(find_command("set_pref")->name, "set_pref");
  EXPECT_EQ(find_command("get_pref")->name, "get_pref");
  EXPECT_EQ(find_command("add_mask")->name, "add_mask");
  EXPECT_EQ(find_command("add_text")->name, "add_text");
  EXPECT_EQ(find_command("add_zoom")->name, "add_zoom");
}

TEST(DispatcherRuntime, TasksRunOnTheSharedRuntimeAndAnswer) {
  tarno_lib::testing::FakeApp app;
  auto engine = std::make_shared<Engine>();
  app.state().manage(engine);
  engine->fill(std::string("no GPU"));
  auto answered = std::make_shared<Answered>();
  std::atomic<bool> done{false};
  mirel_desktop::Invoke call = make_call(app, "cancel_export", nlohmann::json::object(), nullptr);
  call.resolver = mirel_desktop::Resolver([&](mirel_desktop::Answer a) {
    answered->answer = std::move(a);
    done = true;
  });
  ASSERT_TRUE(dispatch_command(std::move(call)));
  for (int i = 0; i < 500 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_TRUE(done);
  EXPECT_EQ(answered->error(), "engine failed to start: no GPU");
}

}  // namespace
}  // namespace tarno_lib::commands
