#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "mirel_platform/log.h"
#include "mirel_testing/support.h"
#include "tarno_lib/logging.h"

using mirel_testing::ScopedEnv;
using mirel_testing::TempDir;

namespace {

// Runs init_logging with standard error redirected into a pipe and returns what reached it.
std::string stderr_of(const std::function<void()>& body) {
  int fds[2];
  EXPECT_EQ(::pipe2(fds, O_NONBLOCK), 0);
  const int saved = ::dup(2);
  ::dup2(fds[1], 2);
  body();
  ::dup2(saved, 2);
  ::close(saved);
  ::close(fds[1]);
  std::string out;
  char buffer[4096];
  for (ssize_t got; (got = ::read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(got));
  ::close(fds[0]);
  return out;
}

}  // namespace

TEST(InitLogging, StartUpLineInFileAndConsole) {
  TempDir dir;
  ScopedEnv filter(tarno_lib::kLogFilterVariable, std::nullopt);
  ScopedEnv colour("NO_COLOR", std::string("1"));
  const std::string console = stderr_of([&] { tarno_lib::init_logging(dir / "logs"); });
  EXPECT_TRUE(console.ends_with(" INFO tarno_lib: TARNO starting version=\"1.0.0\"\n")) << console;
  mirel_platform::log::flush(5000);
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir / "logs")) files.push_back(entry.path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(files[0].filename().string().starts_with("tarno.log.20"));
  EXPECT_EQ(mirel_testing::read_file(files[0]), console);
}

TEST(InitLogging, FilterVariableReplacesTheDefault) {
  TempDir dir;
  ScopedEnv filter(tarno_lib::kLogFilterVariable, std::string("mirel_audio=debug"));
  ScopedEnv colour("NO_COLOR", std::string("1"));
  const std::string console = stderr_of([&] {
    tarno_lib::init_logging(dir / "logs");
    MLOG_DEBUG("mirel_audio::capture", "packet");
  });
  // The start-up line has no matching directive; the audio debug event has.
  EXPECT_EQ(console.find("TARNO starting"), std::string::npos) << console;
  EXPECT_NE(console.find("DEBUG mirel_audio::capture: packet"), std::string::npos) << console;
}
