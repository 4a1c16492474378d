#include "tarno_lib/runtime.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include "mirel_platform/log.h"
#include "mirel_platform/thread.h"
#include "tarno_lib/logging.h"

namespace tarno_lib {

namespace asio = boost::asio;

// How long the job pool stays idle before the memory its jobs freed goes back to the system.
constexpr auto kIdleTrimDelay = std::chrono::seconds(2);

// One group of threads serving one I/O context.
class WorkerGroup {
 public:
  WorkerGroup(const char* prefix, unsigned count) : m_work(asio::make_work_guard(m_io)) {
    for (unsigned i = 0; i < count; ++i) {
      auto thread = mirel_platform::spawn_thread(fmt::format("{}-{}", prefix, i), [this] { m_io.run(); });
      if (thread) {
        m_threads.push_back(std::move(*thread));
      } else {
        MLOG_ERROR(kLogTarget, "{} worker: {}", prefix, thread.error());
      }
    }
    if (m_threads.empty()) m_work.reset();
  }

  void post(std::function<void()> work) {
    asio::post(m_io, [work = std::move(work)] { mirel_platform::run_reporting_panics(work); });
  }
  bool threaded() const { return !m_threads.empty(); }
  size_t poll() {
    m_io.restart();
    return m_io.poll();
  }
  void stop() {
    m_work.reset();
    m_io.stop();
    for (auto& thread : m_threads) {
      if (thread.joinable()) thread.join();
    }
    m_threads.clear();
  }
  asio::io_context& io() { return m_io; }

 private:
  asio::io_context m_io;
  asio::executor_work_guard<asio::io_context::executor_type> m_work;
  std::vector<mirel_platform::Thread> m_threads;
};

struct Runtime::State {
  State(const Options& options)
      : tasks("tarno-task", options.task_workers), jobs("tarno-job", options.job_workers), trim_timer(tasks.io()) {}
  WorkerGroup tasks;
  WorkerGroup jobs;

  // Jobs (exports, seeks, take loads) leave freed pictures in the allocator's arenas, which keep
  // them resident; once no job has run for a while, the free pages are given back.
  std::atomic<size_t> running_jobs{0};
  std::mutex trim_lock;
  asio::steady_timer trim_timer;
  std::vector<std::function<void()>> idle_hooks;

  void post_job(std::function<void()> job) {
    running_jobs.fetch_add(1);
    jobs.post([this, job = std::move(job)] {
      struct Done {
        State* state;
        ~Done() {
          if (state->running_jobs.fetch_sub(1) == 1) state->trim_when_idle();
        }
      } done{this};
      job();
    });
  }

  void trim_when_idle() {
    if (!tasks.threaded()) return;
    std::lock_guard lock(trim_lock);
    trim_timer.expires_after(kIdleTrimDelay);
    trim_timer.async_wait([this](const boost::system::error_code& error) {
      if (error || running_jobs.load() != 0) return;
      std::vector<std::function<void()>> hooks;
      {
        std::lock_guard lock(trim_lock);
        hooks = idle_hooks;
      }
      for (const auto& hook : hooks) hook();
      ::malloc_trim(0);
    });
  }
};

Runtime::Runtime(std::unique_ptr<State> state) : m_state(std::move(state)) {}

Runtime::~Runtime() { stop(); }

std::shared_ptr<Runtime> Runtime::create(Options options) {
  return std::shared_ptr<Runtime>(new Runtime(std::make_unique<State>(options)));
}

std::shared_ptr<Runtime> Runtime::create_default() {
  const unsigned cores = std::max(std::thread::hardware_concurrency(), 1u);
  return create({.task_workers = std::clamp(cores, 2u, 8u), .job_workers = std::clamp(cores / 2, 2u, 6u)});
}

void Runtime::spawn(std::function<void()> task) { m_state->tasks.post(std::move(task)); }

void Runtime::spawn_blocking(std::function<void()> job) { m_state->post_job(std::move(job)); }

void Runtime::when_idle(std::function<void()> hook) {
  std::lock_guard lock(m_state->trim_lock);
  m_state->idle_hooks.push_back(std::move(hook));
}

asio::io_context& Runtime::io() { return m_state->tasks.io(); }

size_t Runtime::run_pending() {
  size_t ran = 0;
  for (;;) {
    size_t now = m_state->tasks.poll() + m_state->jobs.poll();
    if (now == 0) return ran;
    ran += now;
  }
}

void Runtime::stop() {
  {
    std::lock_guard lock(m_state->trim_lock);
    m_state->trim_timer.cancel();
  }
  m_state->tasks.stop();
  m_state->jobs.stop();
}

}  // namespace tarno_lib
