#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "mirel_platform/thread.h"

using namespace mirel_platform;

namespace {

struct CapturingHook {
  std::mutex mutex;
  std::vector<PanicInfo> reports;
  PanicHook previous;
  CapturingHook() {
    previous = set_panic_hook([this](const PanicInfo& info) {
      std::lock_guard lock(mutex);
      reports.push_back(info);
    });
  }
  ~CapturingHook() { set_panic_hook(previous); }
};

}  // namespace

TEST(Thread, SpawnNamesTheThreadAndJoins) {
  std::string seen_name;
  char kernel_name[32] = {};
  auto thread = spawn_thread("tarno-a-very-long-thread-name", [&] {
    seen_name = current_thread_name();
    pthread_getname_np(pthread_self(), kernel_name, sizeof kernel_name);
  });
  ASSERT_TRUE(thread.has_value()) << thread.error();
  thread->join();
  EXPECT_EQ(seen_name, "tarno-a-very-long-thread-name");
  EXPECT_STREQ(kernel_name, "tarno-a-very-lo");  // the kernel keeps 15 characters
}

TEST(Thread, StackSizeIsApplied) {
  size_t stack = 0;
  auto thread = spawn_thread(
      "big-stack",
      [&] {
        pthread_attr_t attr;
        pthread_getattr_np(pthread_self(), &attr);
        pthread_attr_getstacksize(&attr, &stack);
        pthread_attr_destroy(&attr);
      },
      8 * 1024 * 1024);
  ASSERT_TRUE(thread.has_value());
  thread->join();
  EXPECT_GE(stack, size_t{8 * 1024 * 1024});
}

TEST(Thread, FailureOnAWorkerIsReportedAndEndsOnlyThatThread) {
  CapturingHook hook;
  const int panic_line = __LINE__ + 1;
  auto a = spawn_thread("worker-a", [] { panic("frame channel closed"); });
  auto b = spawn_thread("worker-b", [] { throw 42; });
  auto c = spawn_thread("worker-c", [] { throw std::runtime_error("disk full"); });
  ASSERT_TRUE(a && b && c);
  a->join();
  b->join();
  c->join();
  ASSERT_EQ(hook.reports.size(), 3u);
  std::ranges::sort(hook.reports, {}, &PanicInfo::thread_name);
  EXPECT_EQ(hook.reports[0].payload, "frame channel closed");
  EXPECT_EQ(hook.reports[0].line, static_cast<uint32_t>(panic_line));
  EXPECT_TRUE(hook.reports[0].file.ends_with("thread_test.cpp"));
  EXPECT_FALSE(hook.reports[1].payload.has_value());  // not a text: a non-string payload
  EXPECT_EQ(hook.reports[2].payload, "disk full");
}

TEST(Thread, DefaultReportGoesToStandardError) {
  testing::internal::CaptureStderr();
  default_panic_report({std::string("boom"), "src/x.cpp", 12, "mirel-audio"});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "thread 'mirel-audio' panicked at src/x.cpp:12:\nboom\n");
}

TEST(Thread, UncaughtFailureOnTheMainThreadExitsWith101) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(2);  // keep the test output clean
    install_terminate_handler();
    std::terminate();
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kPanicExitCode);
}

TEST(StoppableThread, OwnsItsStop) {
  // The destructor asks the body to stop and waits for it.
  std::atomic<bool> ended{false};
  {
    auto thread = spawn_stoppable_thread("watcher", [&](std::stop_token stop) {
      while (!stop.stop_requested()) std::this_thread::yield();
      ended = true;
    });
    ASSERT_TRUE(thread.has_value()) << thread.error();
  }
  EXPECT_TRUE(ended);

  // A detached thread's stop can still be asked for; it ends on its own.
  std::mutex lock;
  std::condition_variable changed;
  bool detached_ended = false;
  auto detached = spawn_stoppable_thread("detached", [&](std::stop_token stop) {
    while (!stop.stop_requested()) std::this_thread::yield();
    std::lock_guard guard(lock);
    detached_ended = true;
    changed.notify_all();
  });
  ASSERT_TRUE(detached.has_value());
  detached->detach();
  EXPECT_FALSE(detached->joinable());
  detached->request_stop();
  std::unique_lock wait(lock);
  EXPECT_TRUE(changed.wait_for(wait, std::chrono::seconds(10), [&] { return detached_ended; }));

  // Moving another in stops the one held before.
  std::atomic<int> stopped{0};
  const auto counting = [&](std::stop_token stop) {
    while (!stop.stop_requested()) std::this_thread::yield();
    ++stopped;
  };
  auto first = spawn_stoppable_thread("first", counting);
  ASSERT_TRUE(first.has_value());
  *first = std::move(*spawn_stoppable_thread("second", counting));
  EXPECT_EQ(stopped, 1);
  first->request_stop();
  first->join();
  EXPECT_EQ(stopped, 2);
}
