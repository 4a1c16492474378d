#pragma once
// The application's asynchronous runtime, made once at set-up and handed to whoever needs it (the
// command dispatcher, the engine and its preview server, exports, downloads):
//   - the task workers: an I/O context served by named threads. Asynchronous commands run here as
//     tasks, and so do sockets and timers (the preview server). A task never blocks for long.
//   - the job pool: named threads of their own for long or blocking work (exports, seeks, estimates,
//     transcription, downloads, device work), so they never hold up the task workers, the preview
//     server or cancellation.
// A task or job that ends with a fatal failure is reported through the fatal-error hook; its thread
// goes on with the next one. Spawning takes no lock while the spawned work runs.

#include <cstddef>
#include <functional>
#include <memory>

namespace boost::asio {
class io_context;
}

namespace tarno_lib {

class Runtime {
 public:
  struct Options {
    // 0 makes a runtime without threads: work waits until run_pending() (tests).
    unsigned task_workers = 4;
    unsigned job_workers = 4;
  };

  static std::shared_ptr<Runtime> create(Options options);
  // Threads sized from the machine: 2 to 8 task workers, 2 to 6 job workers.
  static std::shared_ptr<Runtime> create_default();
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Runs `task` on a task worker.
  void spawn(std::function<void()> task);
  // Runs `job` on the job pool.
  void spawn_blocking(std::function<void()> job);

  // Runs `hook` on a task worker each time the job pool has been idle for a while, before the
  // memory freed by jobs goes back to the system: caches kept for the next job can let go then.
  void when_idle(std::function<void()> hook);

  // The task workers' I/O context, for sockets and timers.
  boost::asio::io_context& io();

  // Runs the work waiting in a runtime without threads on the calling thread; the number run.
  size_t run_pending();
  // Stops taking work, lets the threads end and joins them (tests; the application never stops it).
  void stop();

 private:
  struct State;
  explicit Runtime(std::unique_ptr<State> state);
  std::unique_ptr<State> m_state;
};

}  // namespace tarno_lib
