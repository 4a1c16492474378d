#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "mirel_platform/log_output.h"
#include "tarno_lib/panic_hook.h"

using namespace mirel_platform;

namespace {

struct Captured {
  int fds[2];
  Captured() {
    EXPECT_EQ(::pipe2(fds, O_NONBLOCK), 0);
    log::init({{}, nullptr, "1", {}, fds[1]});
  }
  std::string take() {
    std::string out;
    char buffer[4096];
    for (ssize_t got; (got = ::read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(got));
    return out;
  }
};

}  // namespace

TEST(PanicHook, WorkerFailureIsLoggedThenReportedByThePreviousHook) {
  Captured log_output;
  testing::internal::CaptureStderr();
  tarno_lib::install_panic_hook();
  const int line = __LINE__ + 1;
  auto worker = spawn_thread("worker", [] { panic("no frames"); });
  ASSERT_TRUE(worker.has_value());
  worker->join();
  auto numeric = spawn_thread("worker", [] { throw 7; });
  numeric->join();
  const std::string report = testing::internal::GetCapturedStderr();

  const std::string logged = log_output.take();
  const std::string expected_tail =
      fmt::format("ERROR tarno_lib: thread panicked: no frames location={}:{}\n", __FILE__, line);
  EXPECT_NE(logged.find(expected_tail), std::string::npos) << logged;
  EXPECT_NE(logged.find("ERROR tarno_lib: thread panicked: <non-string panic payload> location="), std::string::npos)
      << logged;
  // The default report still reaches standard error, after the log line.
  EXPECT_NE(report.find(fmt::format("thread 'worker' panicked at {}:{}:\nno frames\n", __FILE__, line)),
            std::string::npos)
      << report;
}

TEST(PanicHook, BeforeLoggingStartsOnlyTheDefaultReportRuns) {
  testing::internal::CaptureStderr();
  tarno_lib::install_panic_hook();
  auto worker = spawn_thread("early", [] { panic("too early"); });
  worker->join();
  const std::string report = testing::internal::GetCapturedStderr();
  EXPECT_NE(report.find("thread 'early' panicked at"), std::string::npos);
  EXPECT_EQ(report.find("ERROR"), std::string::npos);
}
