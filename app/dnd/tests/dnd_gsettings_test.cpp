// Do-not-disturb against GSettings itself, with the notification schema compiled for the test: the
// round trip in this process on the memory backend, and the restore by the next start of the real
// program after a take was killed, on the keyfile backend that outlives a process.

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "mirel_testing/services.h"
#include "mirel_testing/support.h"
#include "tarno_lib/dnd/dnd.h"

namespace tarno_lib::dnd {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string run(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

// The schema compiled into a folder of its own.
struct CompiledSchema {
  mirel_testing::TempDir dir;
  CompiledSchema() {
    fs::copy_file(fs::path(DND_SCHEMA_DIR) / "org.gnome.desktop.notifications.gschema.xml",
                  dir / "org.gnome.desktop.notifications.gschema.xml");
    EXPECT_EQ(std::system(("glib-compile-schemas " + dir.path().string()).c_str()), 0);
  }
};

TEST(DndGSettings, RoundTripOnTheMemoryBackend) {
  CompiledSchema schema;
  mirel_testing::ScopedEnv backend("GSETTINGS_BACKEND", "memory");
  mirel_testing::ScopedEnv dir("GSETTINGS_SCHEMA_DIR", schema.dir.path().string());
  mirel_testing::TempDir temp;
  const DndPlace place{mirel_platform::desktop_notification_switch, temp / kMarkerName};

  GSettings* settings = g_settings_new("org.gnome.desktop.notifications");
  ASSERT_TRUE(g_settings_get_boolean(settings, "show-banners"));
  apply(place);
  EXPECT_FALSE(g_settings_get_boolean(settings, "show-banners"));
  EXPECT_TRUE(fs::is_regular_file(temp / kMarkerName));
  restore(place);
  EXPECT_TRUE(g_settings_get_boolean(settings, "show-banners"));
  EXPECT_FALSE(fs::exists(temp / kMarkerName));

  // Banners the user had switched off stay off, and nothing is owed.
  g_settings_set_boolean(settings, "show-banners", FALSE);
  apply(place);
  restore(place);
  EXPECT_FALSE(g_settings_get_boolean(settings, "show-banners"));
  EXPECT_FALSE(fs::exists(temp / kMarkerName));
  g_object_unref(settings);
}

TEST(DndGSettings, TheNextStartRestoresWhatAKilledTakeLeftOff) {
  MIREL_REQUIRE_TEST_SERVICES();
  CompiledSchema schema;
  mirel_testing::TempDir home;
  for (const char* sub : {"config", "data", "cache", "runtime"}) fs::create_directories(home / sub);
  fs::permissions(home / "runtime", fs::perms::owner_all);
  const std::string env = "env GSETTINGS_BACKEND=keyfile GSETTINGS_SCHEMA_DIR=" + schema.dir.path().string() +
                          " XDG_CONFIG_HOME=" + (home / "config").string();
  // The state a take killed while recording leaves: banners off, the marker in the private temp folder.
  ASSERT_EQ(std::system((env + " gsettings set org.gnome.desktop.notifications show-banners false").c_str()), 0);
  ASSERT_EQ(run(env + " gsettings get org.gnome.desktop.notifications show-banners"), "false\n");
  const fs::path temp = home / "cache" / "com.tarno.desktop" / "temp";
  fs::create_directories(temp);
  fs::permissions(home / "cache" / "com.tarno.desktop", fs::perms::owner_all);
  fs::permissions(temp, fs::perms::owner_all);
  mirel_testing::write_file(temp / kMarkerName, "0\n");

  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::setenv("GSETTINGS_BACKEND", "keyfile", 1);
    ::setenv("GSETTINGS_SCHEMA_DIR", schema.dir.path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);
    ::execl(TARNO_EXE, TARNO_EXE, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // The restore runs in the set-up step, before the program says its engine is up.
  bool restored = false;
  for (auto until = std::chrono::steady_clock::now() + 60s; !restored && std::chrono::steady_clock::now() < until;) {
    restored = !fs::exists(temp / kMarkerName);
    if (!restored) std::this_thread::sleep_for(100ms);
  }
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(restored) << "the marker is still there";
  EXPECT_EQ(run(env + " gsettings get org.gnome.desktop.notifications show-banners"), "true\n");
}

}  // namespace
}  // namespace tarno_lib::dnd
