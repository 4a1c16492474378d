// The GTK runtime under the test display: a page from the app scheme calls through the bridge;
// plug-in dialogs are answered by pressing their buttons from a timer, as a user would.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "pack.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "mirel_desktop/builder.h"
#include "mirel_desktop/plugins.h"
#include "mirel_testing/services.h"
#include "mirel_testing/support.h"

namespace mirel_desktop {
namespace {

using testing::pack;

// A page whose script is `script`, served as the only window "main".
struct PageApp {
  explicit PageApp(const std::string& script)
      : html(pack("<!doctype html><script src=\"/t.js\"></script>")), js(pack(script)) {
    entries = {{"/index.html", html.data(), html.size()}, {"/t.js", js.data(), js.size()}};
    context.config.product_name = "test";
    context.config.identifier = "com.tarno.runtime-test";
    context.config.windows.push_back({.label = "main", .page = "index.html", .title = "runtime test"});
    context.assets = AssetTable(entries);
    context.grant.allow("plugin:dialog|message", {"main"});
    context.grant.allow("plugin:dialog|open", {"main"});
    context.grant.allow("plugin:window|close", {"main"});
  }
  std::vector<uint8_t> html, js;
  std::vector<AssetEntry> entries;
  Context context;
};

// Presses the default answer of any open dialog, every 100 ms, until the source is removed.
guint answer_dialogs() {
  return g_timeout_add(
      100,
      [](gpointer) -> gboolean {
        GList* windows = gtk_window_list_toplevels();
        for (GList* it = windows; it; it = it->next) {
          if (GTK_IS_MESSAGE_DIALOG(it->data) && gtk_widget_get_visible(GTK_WIDGET(it->data))) {
            gtk_dialog_response(GTK_DIALOG(it->data), GTK_RESPONSE_OK);
          } else if (GTK_IS_FILE_CHOOSER_DIALOG(it->data) && gtk_widget_get_visible(GTK_WIDGET(it->data))) {
            gtk_dialog_response(GTK_DIALOG(it->data), GTK_RESPONSE_CANCEL);
          }
        }
        g_list_free(windows);
        return G_SOURCE_CONTINUE;
      },
      nullptr);
}

TEST(Runtime, PageCallsDialogsBytesAndCloseEndsTheLoop) {
  MIREL_REQUIRE_TEST_SERVICES();
  mirel_testing::TempDir home;
  mirel_testing::ScopedEnv runtime_dir("XDG_RUNTIME_DIR", home.path().string());
  PageApp page(R"JS(
    const b = window.__TARNO__;
    const r = {};
    const safe = async (p) => { try { return { ok: await p }; } catch (e) { return { error: typeof e === 'string' ? e : String(e) }; } };
    (async () => {
      const bytes = await b.invoke('bytes', {});
      r.bytes = { ok: Array.from(bytes) , typed: bytes instanceof Uint8Array };
      r.message = await safe(b.invoke('plugin:dialog|message', { message: 'hello', options: { kind: 'warning' } }));
      r.open = await safe(b.invoke('plugin:dialog|open', { options: { multiple: true } }));
      r.save = await safe(b.invoke('plugin:dialog|save', {}));
      // A megabyte of name, unknown or refused: the answer repeats only its start.
      r.long = await safe(b.invoke('a' + '\u00e9'.repeat(1 << 19), {}));
      r.longPlugin = await safe(b.invoke('plugin:dialog|' + 'x'.repeat(1 << 20), {}));
      await b.invoke('report', r);
      await b.invoke('plugin:window|close', {});
    })();
  )JS");
  nlohmann::json report;
  std::vector<std::string> events;
  Builder builder;
  guint answering = 0;
  builder.plugin(dialog_plugin())
      .on_window_event([&](AppHandle&, Window& w, WindowEvent e) {
        if (e == WindowEvent::PageLoaded) return;  // the page's own load comes first
        events.push_back(w.label() + (e == WindowEvent::CloseRequested ? " close" : " other"));
      })
      .setup([&](AppHandle&) -> mirel_platform::Status {
        answering = answer_dialogs();
        return {};
      })
      .invoke_handler([&](Invoke call) {
        if (call.command == "bytes") {
          call.resolver.resolve_bytes({0, 255, 7});
        } else if (call.command == "report") {
          report = call.args;
          call.resolver.resolve(nullptr);
        } else {
          return false;
        }
        return true;
      });
  EXPECT_EQ(builder.run(std::move(page.context)), 0);
  g_source_remove(answering);
  EXPECT_EQ(report["bytes"], (nlohmann::json{{"ok", {0, 255, 7}}, {"typed", true}}));
  EXPECT_EQ(report["message"], (nlohmann::json{{"ok", true}}));
  EXPECT_EQ(report["open"], (nlohmann::json{{"ok", nullptr}}));  // cancelled
  // Not in the grant of this context.
  EXPECT_EQ(report["save"], (nlohmann::json{{"error", "plugin:dialog|save not allowed on window main"}}));
  const std::string cut = "\u2026";
  std::string accents = "a";
  for (int i = 0; i < 31; ++i) accents += "\u00e9";  // the 64th byte would split a character
  EXPECT_EQ(report["long"], (nlohmann::json{{"error", "Command " + accents + cut + " not found"}}))
      << report["long"].dump().size();
  EXPECT_EQ(report["longPlugin"],
            (nlohmann::json{{"error", "plugin:dialog|" + std::string(50, 'x') + cut + " not allowed on window main"}}));
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front(), "main close");
}

// What a question dialog showed: its kind and its buttons' labels, first to last.
struct ShownDialog {
  GtkMessageType type;
  std::vector<std::string> labels;
};

// Answers each message dialog as its text says ("press:LABEL", "esc" or "close"), noting what it
// showed, until the source is removed.
guint answer_questions(std::vector<ShownDialog>& shown) {
  return g_timeout_add(
      50,
      [](gpointer data) -> gboolean {
        auto& seen = *static_cast<std::vector<ShownDialog>*>(data);
        GList* windows = gtk_window_list_toplevels();
        for (GList* it = windows; it; it = it->next) {
          if (!GTK_IS_MESSAGE_DIALOG(it->data) || !gtk_widget_get_visible(GTK_WIDGET(it->data))) continue;
          GtkWidget* dialog = GTK_WIDGET(it->data);
          gchar* text = nullptr;
          GtkMessageType type = GTK_MESSAGE_OTHER;
          g_object_get(dialog, "text", &text, "message-type", &type, nullptr);
          const std::string how = text ? text : "";
          g_free(text);
          ShownDialog entry{type, {}};
          GtkWidget* pressed = nullptr;
          GList* buttons = gtk_container_get_children(GTK_CONTAINER(gtk_dialog_get_action_area(GTK_DIALOG(dialog))));
          for (GList* b = buttons; b; b = b->next) {
            if (!GTK_IS_BUTTON(b->data)) continue;
            entry.labels.push_back(gtk_button_get_label(GTK_BUTTON(b->data)));
            if (how == "press:" + entry.labels.back()) pressed = GTK_WIDGET(b->data);
          }
          g_list_free(buttons);
          seen.push_back(entry);
          if (pressed) {
            gtk_button_clicked(GTK_BUTTON(pressed));
          } else if (how == "esc") {
            g_signal_emit_by_name(dialog, "close");  // what the Escape key does
          } else {
            gtk_window_close(GTK_WINDOW(dialog));  // what the title bar's close button does
          }
        }
        g_list_free(windows);
        return G_SOURCE_CONTINUE;
      },
      &shown);
}

TEST(Runtime, QuestionsAnswerYesOnlyFromTheirConfirmingButton) {
  MIREL_REQUIRE_TEST_SERVICES();
  mirel_testing::TempDir home;
  mirel_testing::ScopedEnv runtime_dir("XDG_RUNTIME_DIR", home.path().string());
  PageApp page(R"JS(
    const b = window.__TARNO__;
    const ask = async (message, more) => {
      try { return await b.invoke('plugin:dialog|message', { message, title: 'q', ...more }); }
      catch (e) { return 'error: ' + e; }
    };
    const labelled = { kind: 'warning', buttons: 'okCancel', okLabel: 'Delete', cancelLabel: 'Keep_it' };
    (async () => {
      const r = [
        await ask('press:Delete', labelled),
        await ask('press:Keep_it', labelled),
        await ask('esc', labelled),
        await ask('close', labelled),
        await ask('press:Yes', { kind: 'error', buttons: 'yesNo' }),
        await ask('esc', { kind: 'error', buttons: 'yesNo' }),
        await ask('press:OK', { kind: 'info' }),
        await ask('press:OK', { buttons: 'maybe' }),
      ];
      await b.invoke('report', r);
      await b.invoke('plugin:window|close', {});
    })();
  )JS");
  nlohmann::json report;
  std::vector<ShownDialog> shown;
  guint answering = 0;
  Builder builder;
  builder.plugin(dialog_plugin())
      .setup([&](AppHandle&) -> mirel_platform::Status {
        answering = answer_questions(shown);
        return {};
      })
      .invoke_handler([&](Invoke call) {
        if (call.command != "report") return false;
        report = call.args;
        call.resolver.resolve(nullptr);
        return true;
      });
  EXPECT_EQ(builder.run(std::move(page.context)), 0);
  g_source_remove(answering);
  EXPECT_EQ(report, (nlohmann::json{true, false, false, false, true, false, true,
                                    "error: invalid args `buttons` for command `plugin:dialog|message`: unknown "
                                    "variant `maybe`, expected one of `ok`, `okCancel`, `yesNo`"}));
  using Labels = std::vector<std::string>;
  ASSERT_EQ(shown.size(), 7u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(shown[i].type, GTK_MESSAGE_WARNING);
    // The page's texts as they are, the cancelling button first.
    EXPECT_EQ(shown[i].labels, (Labels{"Keep_it", "Delete"}));
  }
  EXPECT_EQ(shown[4].type, GTK_MESSAGE_ERROR);
  EXPECT_EQ(shown[4].labels, (Labels{"No", "Yes"}));
  EXPECT_EQ(shown[6].type, GTK_MESSAGE_INFO);
  EXPECT_EQ(shown[6].labels, (Labels{"OK"}));
}

TEST(Runtime, RestartStartsTheSameProgramAgain) {
  MIREL_REQUIRE_TEST_SERVICES();
  // The restarted process runs this same test again, with the marker set: reaching here is the proof.
  if (std::getenv("MIREL_RUNTIME_RESTARTED")) return;
  ::setenv("MIREL_RUNTIME_RESTARTED", "1", 1);
  mirel_testing::TempDir home;
  mirel_testing::ScopedEnv runtime_dir("XDG_RUNTIME_DIR", home.path().string());
  PageApp page(R"JS(
    window.__TARNO__.invoke('plugin:process|restart', {}).catch((e) => window.__TARNO__.invoke('report', { error: e }));
  )JS");
  page.context.grant.allow("plugin:process|restart", {"main"});
  std::string failure = "no restart within 20 s";
  Builder builder;
  builder.plugin(process_plugin())
      .setup([](AppHandle& app) -> mirel_platform::Status {
        g_timeout_add_seconds(
            20,
            [](gpointer a) -> gboolean {
              static_cast<AppHandle*>(a)->exit(3);
              return G_SOURCE_REMOVE;
            },
            &app);
        return {};
      })
      .invoke_handler([&](Invoke call) {
        failure = call.args.dump();
        call.app->exit(4);
        return true;
      });
  builder.run(std::move(page.context));
  ADD_FAILURE() << "the process was not restarted: " << failure;
}

TEST(Runtime, WaitedTasksRunOnTheUiThreadEvenWhileItsLoopIsIdle) {
  MIREL_REQUIRE_TEST_SERVICES();
  PageApp page("");
  // Each worker asks while the UI thread is still in the set-up step, its loop not yet running.
  std::vector<std::thread::id> ran_on;
  std::thread::id ui;
  std::vector<mirel_platform::Status> outcomes;
  std::atomic<bool> asking{false};
  std::thread worker;
  Builder builder;
  builder.setup([&](AppHandle& app) -> mirel_platform::Status {
    ui = std::this_thread::get_id();
    worker = std::thread([&app, &ran_on, &outcomes, &asking] {
      for (int round = 0; round < 3; ++round) {
        asking = true;
        outcomes.push_back(app.run_on_main_thread_and_wait([&ran_on]() -> mirel_platform::Status {
          ran_on.push_back(std::this_thread::get_id());
          return {};
        }));
      }
      app.run_on_main_thread([&app] { app.exit(0); });
    });
    while (!asking) std::this_thread::yield();
    g_usleep(200'000);
    return {};
  });
  EXPECT_EQ(builder.run(std::move(page.context)), 0);
  worker.join();
  ASSERT_EQ(outcomes.size(), 3u);
  for (const auto& outcome : outcomes) EXPECT_TRUE(outcome.has_value());
  ASSERT_EQ(ran_on.size(), 3u);
  for (const auto& id : ran_on) EXPECT_EQ(id, ui);
}

TEST(Runtime, FailedSetupEndsWithTheFatalExitCode) {
  MIREL_REQUIRE_TEST_SERVICES();
  PageApp page("");
  Builder builder;
  builder.setup([](AppHandle&) -> mirel_platform::Status { return mirel_platform::fail_text("tray refused"); });
  EXPECT_EQ(builder.run(std::move(page.context)), 101);
}

}  // namespace
}  // namespace mirel_desktop
