#include "tarno_lib/runtime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "mirel_platform/thread.h"

namespace tarno_lib {
namespace {

using namespace std::chrono_literals;

TEST(Runtime, TasksAndJobsRunOnTheirOwnNamedThreads) {
  auto runtime = Runtime::create({.task_workers = 2, .job_workers = 1});
  std::promise<std::string> task_thread, job_thread;
  runtime->spawn([&] { task_thread.set_value(mirel_platform::current_thread_name()); });
  runtime->spawn_blocking([&] { job_thread.set_value(mirel_platform::current_thread_name()); });
  auto task = task_thread.get_future(), job = job_thread.get_future();
  ASSERT_EQ(task.wait_for(10s), std::future_status::ready);
  ASSERT_EQ(job.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(task.get().starts_with("tarno-task-"));
  EXPECT_EQ(job.get(), "tarno-job-0");
}

TEST(Runtime, AJobDoesNotHoldUpTheTasks) {
  auto runtime = Runtime::create({.task_workers = 1, .job_workers = 1});
  std::promise<void> release_job, task_ran;
  auto released = release_job.get_future().share();
  runtime->spawn_blocking([released] { released.wait(); });
  runtime->spawn([&] { task_ran.set_value(); });
  EXPECT_EQ(task_ran.get_future().wait_for(10s), std::future_status::ready);
  release_job.set_value();
}

TEST(Runtime, WorkSpawnedFromWorkRunsAndAFailureEndsOnlyItself) {
  auto runtime = Runtime::create({.task_workers = 0, .job_workers = 0});
  std::vector<std::string> order;
  auto previous = mirel_platform::set_panic_hook(
      [&](const mirel_platform::PanicInfo& info) { order.push_back("reported " + info.payload.value_or("?")); });
  runtime->spawn([&] {
    order.push_back("task");
    runtime->spawn_blocking([&] {
      order.push_back("job");
      runtime->spawn([&] { order.push_back("task from job"); });
    });
    mirel_platform::panic("task failed");
  });
  EXPECT_EQ(runtime->run_pending(), 3u);
  mirel_platform::set_panic_hook(previous);
  EXPECT_EQ(order, (std::vector<std::string>{"task", "reported task failed", "job", "task from job"}));
}

// The anonymous memory this process holds resident, in KiB.
long resident_anon_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("RssAnon:")) return std::stol(line.substr(8));
  return -1;
}

TEST(Runtime, MemoryFreedByJobsGoesBackOnceThePoolIsIdle) {
  auto runtime = Runtime::create({.task_workers = 1, .job_workers = 1});
  std::promise<void> freed;
  std::unique_ptr<char[]> pin;
  // 64 MiB in blocks small enough to stay in the allocator's arena, pinned there by a block above them.
  runtime->spawn_blocking([&] {
    std::vector<std::unique_ptr<char[]>> blocks;
    for (int i = 0; i < 2048; ++i) {
      blocks.emplace_back(new char[32 * 1024]);
      std::fill_n(blocks.back().get(), 32 * 1024, char(i));
    }
    pin.reset(new char[64]);
    blocks.clear();
    freed.set_value();
  });
  ASSERT_EQ(freed.get_future().wait_for(10s), std::future_status::ready);
  const long held = resident_anon_kib();
  long now = held;
  for (int i = 0; i < 100 && now > held - 48 * 1024; ++i) {
    std::this_thread::sleep_for(100ms);
    now = resident_anon_kib();
  }
  EXPECT_LT(now, held - 48 * 1024) << "held " << held << " KiB";
}

TEST(Runtime, IdleHooksRunOnceTheJobsHaveEnded) {
  auto runtime = Runtime::create({.task_workers = 1, .job_workers = 1});
  std::atomic<int> calls{0};
  std::atomic<bool> job_running{false};
  std::atomic<bool> ran_during_job{false};
  runtime->when_idle([&] {
    if (job_running.load()) ran_during_job = true;
    ++calls;
  });
  std::promise<void> release;
  auto released = release.get_future().share();
  runtime->spawn_blocking([&, released] {
    job_running = true;
    released.wait();
    job_running = false;
  });
  std::this_thread::sleep_for(2500ms);
  EXPECT_EQ(calls.load(), 0) << "a hook ran while a job was running";
  release.set_value();
  for (int i = 0; i < 100 && calls.load() == 0; ++i) std::this_thread::sleep_for(100ms);
  EXPECT_EQ(calls.load(), 1);
  EXPECT_FALSE(ran_during_job.load());
}

}  // namespace
}  // namespace tarno_lib
