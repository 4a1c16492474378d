// Starts the executable under the test display and drives it as a user would: the page, a second
// launch and the tray menu (through the menu the tray icon exports on the session bus).

#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>
#include <functional>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

#include "mirel_testing/services.h"
#include "mirel_testing/support.h"
#include "support/app_instance.h"

namespace {

using namespace std::chrono_literals;
using e2e::Instance;
namespace fs = std::filesystem;

// The clipboard's content for `target`, read as another X client would.
std::string clipboard_text(const char* target) {
  static bool ready = gtk_init_check(nullptr, nullptr);
  if (!ready) return "<no display>";
  GtkSelectionData* data =
      gtk_clipboard_wait_for_contents(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), gdk_atom_intern(target, FALSE));
  if (!data) return "<nothing>";
  int length = 0;
  const guchar* bytes = gtk_selection_data_get_data_with_length(data, &length);
  std::string text(reinterpret_cast<const char*>(bytes), size_t(std::max(length, 0)));
  gtk_selection_data_free(data);
  return text;
}

TEST(Shell, PageReachesTheShellAndTrayQuitExitsZero) {
  MIREL_REQUIRE_TEST_SERVICES();
  mirel_testing::TempDir home;
  Instance app(home);
  app.launch(SHELL_CHECK_EXE);

  auto line = app.wait_log("page event shell://selftest: ");
  ASSERT_TRUE(line) << mirel_testing::read_file(home / "console.txt");
  auto results = nlohmann::json::parse(line->substr(line->find("{")));
  ASSERT_TRUE(results["engine_start"].contains("ok")) << results["engine_start"];
  EXPECT_TRUE(results["engine_start"]["ok"]["gpu"].is_boolean());
  EXPECT_EQ(results["engine_command"], (nlohmann::json{{"error", "#no-recording"}}));
  EXPECT_EQ(results["argument_error"],
            (nlohmann::json{{"error",
                             "invalid args `id` for command `delete_caption`: invalid value: integer `-1`, "
                             "expected u32"}}));
  EXPECT_EQ(results["bytes_payload"],
            (nlohmann::json{{"error",
                             "invalid args `id` for command `delete_caption`: command delete_caption expected a value "
                             "for key id but the IPC call used a bytes payload"}}));
  EXPECT_EQ(results["unknown_command"], (nlohmann::json{{"error", "Command no_such_command not found"}}));
  EXPECT_EQ(results["app_version"], (nlohmann::json{{"ok", "1.3.1"}}));
  EXPECT_EQ(results["refused_plugin"], (nlohmann::json{{"error", "plugin:fs|read_file not allowed on window main"}}));
  EXPECT_EQ(results["update_check"], (nlohmann::json{{"ok", nullptr}}));
  EXPECT_EQ(results["update_install"], (nlohmann::json{{"error", "no update endpoint is configured"}}));
  EXPECT_EQ(results["event"], (nlohmann::json{{"ok", {{"n", 7}}}}));
  EXPECT_EQ(results["clipboard"], (nlohmann::json{{"ok", nullptr}}));
  EXPECT_EQ(results["mistyped_framework_call"],
            (nlohmann::json{{"error",
                             "invalid args `event` for command `plugin:event|listen`: invalid type: integer `5`, "
                             "expected a string"}}));
  EXPECT_EQ(results["too_deep"], (nlohmann::json{{"error", "malformed call"}}));
  EXPECT_EQ(results["still_answering"], (nlohmann::json{{"ok", "1.3.1"}}));

  // The program's files are the user's alone, and the web view keeps its data in the program's folders.
  auto mode = [](const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; };
  const fs::path logs = home / "data" / "com.tarno.desktop" / "logs";
  EXPECT_EQ(mode(logs), fs::perms::owner_all);
  for (const auto& entry : fs::directory_iterator(logs)) {
    EXPECT_EQ(mode(entry.path()), fs::perms::owner_read | fs::perms::owner_write) << entry.path();
  }
  EXPECT_EQ(mode(home / "data" / "com.tarno.desktop" / "webview"), fs::perms::owner_all);
  EXPECT_EQ(mode(home / "cache" / "com.tarno.desktop" / "webview"), fs::perms::owner_all);
  EXPECT_FALSE(fs::exists(home / "data" / "tarno"));
  EXPECT_FALSE(fs::exists(home / "cache" / "tarno"));
  EXPECT_EQ(clipboard_text("text/uri-list"), "file:///tmp/tarno%20take%20%C3%BC%0A%25.mp4\r\n");
  EXPECT_EQ(clipboard_text("x-special/gnome-copied-files"), "copy\nfile:///tmp/tarno%20take%20%C3%BC%0A%25.mp4");
  EXPECT_TRUE(app.wait_log("WARN mirel_desktop::runtime: refused plugin:fs|read_file from window main", 1s));
  EXPECT_TRUE(app.wait_log("refused navigation to https://example.invalid/", 5s));
  EXPECT_TRUE(app.screenshot_painted("shell-check-page"));  // still the check page

  ASSERT_TRUE(app.choose_tray_item("Quit TARNO"));
  EXPECT_EQ(app.wait_exit(60s), 0);

  // The console holds the program's own log lines and nothing the libraries print on their own
  // (the GPU library's notes on the devices it passes over go to the log).
  const std::string console = mirel_testing::read_file(home / "console.txt");
  const std::regex log_line(R"(^\d{4}-\d\d-\d\dT[0-9:.]+Z +(ERROR|WARN|INFO|DEBUG|TRACE) .*)");
  std::istringstream lines(console);
  for (std::string line; std::getline(lines, line);) EXPECT_TRUE(std::regex_match(line, log_line)) << line;
  EXPECT_NE(console.find("GPU adapter: "), std::string::npos) << console;
}

// Whether the window is off the screen (unmapped); bringing the window forward maps it again.
bool off_screen(const std::string& window) {
  return e2e::capture("xwininfo -id " + window + " 2>&1").find("IsUnMapped") != std::string::npos;
}

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

TEST(Shell, SecondLaunchExitsZeroAndTheFirstKeepsRunning) {
  MIREL_REQUIRE_TEST_SERVICES();
  mirel_testing::TempDir home;
  Instance first(home);
  first.launch(TARNO_EXE);
  ASSERT_TRUE(first.wait_log("INFO tarno_lib: TARNO starting"));
  ASSERT_TRUE(first.choose_tray_item("Open TARNO"));  // the tray is up, so set-up has finished
  EXPECT_TRUE(first.screenshot_painted("shell-main-window"));
  std::string window =
      e2e::capture(fmt::format("xdotool search --onlyvisible --pid {} 2>/dev/null | head -1", first.pid()));
  window.erase(window.find_last_not_of(" \n") + 1);
  ASSERT_FALSE(window.empty());
  e2e::capture("xdotool windowunmap " + window + " 2>&1");
  ASSERT_TRUE(wait_until([&] { return off_screen(window); }, 30s));

  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = (home / "runtime" / "com.tarno.desktop.sock").string();
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size());
  auto connect_to_it = [&](int flags) {
    int client = ::socket(AF_UNIX, SOCK_STREAM | flags, 0);
    if (::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(client);
      return -1;
    }
    return client;
  };

  // Many clients at once, none of them sending yet: every one is taken into the queue.
  std::vector<int> waiting;
  size_t refused = 0;
  for (int i = 0; i < 300; ++i) {
    const int client = connect_to_it(SOCK_NONBLOCK);
    client < 0 ? ++refused : (waiting.push_back(client), 0);
  }
  EXPECT_EQ(refused, 0u);
  for (int client : waiting) ::close(client);

  // A client that sends a malformed message and then nothing holds up neither the windows nor the
  // next launch: it is cut off and ignored, and the window stays where the user put it.
  const int client = connect_to_it(0);
  ASSERT_GE(client, 0);
  const std::string partial = R"({"args": ["a"], "cwd": 7)";
  ASSERT_EQ(::send(client, partial.data(), partial.size(), 0), ssize_t(partial.size()));
  ::close(client);
  auto malformed = [&] {
    const std::string log = first.log();
    size_t count = 0;
    for (size_t at = log.find("malformed second-launch message"); at != std::string::npos;
         at = log.find("malformed second-launch message", at + 1))
      ++count;
    return count;
  };
  EXPECT_TRUE(wait_until([&] { return malformed() == waiting.size() + 1; }, 60s)) << malformed();
  std::this_thread::sleep_for(500ms);  // time the window would take to come back
  EXPECT_TRUE(off_screen(window));
  EXPECT_EQ(first.log().find("second launch with"), std::string::npos) << first.log();

  // A real second launch brings the window back.
  Instance second(home);
  pid_t pid = second.start(TARNO_EXE);
  EXPECT_EQ(Instance::wait_exit(pid, 60s), 0);
  EXPECT_TRUE(first.wait_log("second launch with 1 arguments", 60s));
  EXPECT_TRUE(wait_until([&] { return !off_screen(window); }, 30s));
  EXPECT_FALSE(first.wait_exit(300ms)) << "the first instance must keep running";
  // The second process ended inside the guard: it never started logging.
  std::string log = first.log();
  size_t starts = 0;
  for (size_t at = log.find("TARNO starting"); at != std::string::npos; at = log.find("TARNO starting", at + 1))
    ++starts;
  EXPECT_EQ(starts, 1u);

  ASSERT_TRUE(first.choose_tray_item("Quit TARNO"));
  EXPECT_EQ(first.wait_exit(60s), 0);
}

TEST(Shell, AConsoleNobodyReadsDoesNotEndTheProgram) {
  MIREL_REQUIRE_TEST_SERVICES();
  mirel_testing::TempDir home;
  Instance app(home);
  app.hang_up_console();
  app.launch(TARNO_EXE);
  ASSERT_TRUE(app.wait_log("INFO tarno_lib: TARNO starting"));
  // Set-up has finished and the window answers, with every console line refused meanwhile; a
  // SIGPIPE would have ended the program before the tray's Quit.
  ASSERT_TRUE(app.choose_tray_item("Open TARNO"));
  EXPECT_TRUE(app.screenshot_painted("shell-console-hung-up"));
  ASSERT_TRUE(app.choose_tray_item("Quit TARNO"));
  EXPECT_EQ(app.wait_exit(60s), 0);
}

}  // namespace
