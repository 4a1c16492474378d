// The teleprompter window as another X client sees it: built from a task thread, positioned at the
// right edge of the primary display, undecorated, above the others, out of the taskbar.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <thread>

#include "mirel_desktop/builder.h"
#include "mirel_testing/services.h"
#include "mirel_testing/support.h"
#include "pack.h"
#include "tarno_lib/teleprompter/teleprompter.h"
#include "tarno_lib/windows/capture_exclusion.h"
#include "x_window_facts.h"

using namespace mirel_desktop;

namespace {

// An application with the main page and the teleprompter page, in private runtime folders.
struct TwoPages {
  mirel_testing::TempDir home;
  mirel_testing::ScopedEnv runtime_dir{"XDG_RUNTIME_DIR", home.path().string()};
  std::vector<uint8_t> page = mirel_desktop::testing::pack("<!doctype html><body>script</body>");
  std::vector<AssetEntry> entries = {{"/index.html", page.data(), page.size()},
                                     {"/teleprompter.html", page.data(), page.size()}};
  Context context;
  TwoPages() {
    context.config.product_name = "test";
    context.config.identifier = "com.tarno.teleprompter-test";
    context.config.windows.push_back({.label = "main", .page = "index.html", .title = "main"});
    context.assets = AssetTable(entries);
  }
};

}  // namespace

TEST(TeleprompterWindow, OpensWithItsGeometryAndFlags) {
  MIREL_REQUIRE_TEST_SERVICES();
  TwoPages app;
  Context& context = app.context;

  std::expected<void, std::string> opened = std::unexpected(std::string("not run"));
  std::expected<void, std::string> again = std::unexpected(std::string("not run"));
  std::optional<uint64_t> xid;
  std::thread worker;
  Builder builder;
  builder.setup([&](AppHandle& app) -> std::expected<void, std::string> {
    // As the command does: from a thread of the task runtime, while the loop runs.
    worker = std::thread([&] {
      opened = tarno_lib::teleprompter::open_teleprompter(app);
      again = tarno_lib::teleprompter::open_teleprompter(app);
      if (Window* window = app.window("teleprompter")) {
        if (auto handle = window->native_handle()) xid = *handle;
      }
      // The server sees the exclusion once the window settles there.
      for (int i = 0; i < 1000 && xid && !tarno_lib::is_excluded_from_capture(*xid); ++i) g_usleep(10'000);
      app.run_on_main_thread([&app] { app.exit(0); });
    });
    return {};
  });
  EXPECT_EQ(builder.run(std::move(context)), 0);
  worker.join();
  ASSERT_TRUE(opened.has_value()) << opened.error();
  ASSERT_TRUE(again.has_value()) << again.error();
  ASSERT_TRUE(xid.has_value());
  EXPECT_TRUE(tarno_lib::is_excluded_from_capture(*xid));
}

TEST(TeleprompterWindow, ServerSeesPositionSizeAndHints) {
  MIREL_REQUIRE_TEST_SERVICES();
  TwoPages app;
  Context& context = app.context;

  XWindowFacts facts;
  Builder builder;
  builder.setup([&](AppHandle& app) -> std::expected<void, std::string> {
    if (auto opened = tarno_lib::teleprompter::open_teleprompter(app); !opened) return opened;
    g_timeout_add(
        700,
        [](gpointer data) -> gboolean {
          auto* state = static_cast<std::pair<AppHandle*, XWindowFacts*>*>(data);
          if (Window* window = state->first->window("teleprompter")) {
            if (auto handle = window->native_handle()) *state->second = x_window_facts(*handle);
          }
          state->first->exit(0);
          delete state;
          return G_SOURCE_REMOVE;
        },
        new std::pair<AppHandle*, XWindowFacts*>(&app, &facts));
    return {};
  });
  EXPECT_EQ(builder.run(std::move(context)), 0);
  // Xvfb's primary display is 1920 × 1080 at scale 1; no window manager moves the window.
  EXPECT_EQ(facts.x, 1476);
  EXPECT_EQ(facts.y, 260);
  EXPECT_EQ(facts.width, 420);
  EXPECT_EQ(facts.height, 560);
  EXPECT_EQ(facts.min_width, 280);
  EXPECT_EQ(facts.min_height, 240);
  EXPECT_TRUE(facts.undecorated);
  auto has = [&](const char* state) { return std::ranges::find(facts.states, state) != facts.states.end(); };
  EXPECT_TRUE(has("_NET_WM_STATE_ABOVE"));
  EXPECT_TRUE(has("_NET_WM_STATE_SKIP_TASKBAR"));
}
