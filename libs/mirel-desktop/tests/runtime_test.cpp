// The GTK runtime under the test display: a page from the app scheme calls through the bridge;
// plug-in dialogs are answered by pressing their buttons from a timer, as a user would.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "pack.h"

#include <string>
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

// Presses the default answer of any open dialog, every 100 ms.
void answer_dialogs() {
  g_timeout_add(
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
      await b.invoke('report', r);
      await b.invoke('plugin:window|close', {});
    })();
  )JS");
  nlohmann::json report;
  std::vector<std::string> events;
  Builder builder;
  builder.plugin(dialog_plugin())
      .on_window_event([&](AppHandle&, Window& w, WindowEvent e) {
        events.push_back(w.label() + (e == WindowEvent::CloseRequested ? " close" : " other"));
      })
      .setup([](AppHandle&) -> mirel_platform::Status {
        answer_dialogs();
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
  EXPECT_EQ(report["bytes"], (nlohmann::json{{"ok", {0, 255, 7}}, {"typed", true}}));
  EXPECT_EQ(report["message"], (nlohmann::json{{"ok", true}}));
  EXPECT_EQ(report["open"], (nlohmann::json{{"ok", nullptr}}));  // cancelled
  // Not in the grant of this context.
  EXPECT_EQ(report["save"], (nlohmann::json{{"error", "plugin:dialog|save not allowed on window main"}}));
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front(), "main close");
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

TEST(Runtime, FailedSetupEndsWithTheFatalExitCode) {
  MIREL_REQUIRE_TEST_SERVICES();
  PageApp page("");
  Builder builder;
  builder.setup([](AppHandle&) -> mirel_platform::Status { return mirel_platform::fail_text("tray refused"); });
  EXPECT_EQ(builder.run(std::move(page.context)), 101);
}

}  // namespace
}  // namespace mirel_desktop
