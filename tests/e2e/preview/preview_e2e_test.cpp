// The preview server as the program's own page meets it: the real start-up under the test display,
// a page in the real web view running the front end's preview client.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "mirel_testing/services.h"
#include "mirel_testing/support.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The program started with its own XDG folders and debug logging; killed at the end.
class Program {
 public:
  Program(const fs::path& home, const char* exe) : m_home(home) {
    m_pid = ::fork();
    if (m_pid != 0) return;
    for (const char* dir : {"config", "data", "cache", "runtime"}) fs::create_directories(home / dir);
    ::chmod((home / "runtime").c_str(), 0700);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);
    ::setenv("TARNO_LOG", "debug", 1);
    ::setenv("NO_COLOR", "1", 1);
    const int out = ::open((home / "console.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    ::dup2(out, 1);
    ::dup2(out, 2);
    ::execl(exe, exe, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ~Program() {
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
  }

  std::string log() const {
    std::string text;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(m_home / "data" / "com.tarno.desktop" / "logs", ec))
      text += mirel_testing::read_file(entry.path());
    return text;
  }

  // The rest of the first log line that holds `needle`.
  std::optional<std::string> wait_log(const std::string& needle, std::chrono::milliseconds timeout = 60s) const {
    for (const auto until = std::chrono::steady_clock::now() + timeout; std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(50ms)) {
      const std::string text = log();
      if (const size_t at = text.find(needle); at != std::string::npos) {
        const size_t begin = at + needle.size();
        return text.substr(begin, text.find('\n', begin) - begin);
      }
    }
    return std::nullopt;
  }

 private:
  fs::path m_home;
  pid_t m_pid = -1;
};

TEST(PreviewEndToEnd, ThePagesOwnClientConnectsAndAWrongTokenIsRefused) {
  MIREL_REQUIRE_TEST_SERVICES();
  mirel_testing::TempDir home;
  Program app(home.path(), PREVIEW_CHECK_EXE);
  auto line = app.wait_log("page event preview-check://result: ");
  ASSERT_TRUE(line) << mirel_testing::read_file(home / "console.txt") << app.log();
  const auto results = nlohmann::json::parse(*line);
  EXPECT_EQ(results["keys"], nlohmann::json::parse(R"(["port","token"])")) << results;
  EXPECT_EQ(results["port"], true) << results;
  EXPECT_EQ(results["token"], true) << results;
  EXPECT_EQ(results["client_open"], true) << "the web view's Origin is the app's own page" << results;
  EXPECT_EQ(results["wrong_token"], "refused") << results;
  EXPECT_EQ(results["client_still_open"], true) << results;

  // The wrong token's refusal is logged at debug without the request's path.
  EXPECT_TRUE(app.wait_log("preview handshake rejected: HTTP error: 403 Forbidden", 10s));
  EXPECT_FALSE(std::regex_search(app.log(), std::regex("/ws/[0-9a-f]{32}"))) << "a token in the log";
}

}  // namespace
