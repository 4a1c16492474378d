#include "encoder_pool.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <tbb/task_scheduler_observer.h>

#include "mirel_platform/thread.h"
#include "tarno_lib/frame_store/band_codec.h"

namespace tarno_lib::frame_store {

namespace {

// Names every worker that joins the pool's arena after its slot (slot 0 is the caller's).
class WorkerNamer : public tbb::task_scheduler_observer {
 public:
  explicit WorkerNamer(tbb::task_arena& arena) : tbb::task_scheduler_observer(arena) { observe(true); }
  ~WorkerNamer() override { observe(false); }

  void on_scheduler_entry(bool is_worker) override {
    if (!is_worker) return;
    const int slot = tbb::this_task_arena::current_thread_index();
    const std::string name = "mirel-encode-" + std::to_string(std::max(slot - 1, 0));
    pthread_setname_np(pthread_self(), name.c_str());
    // The pool compresses a take's frames as they come; a worker lent to other work runs as before.
    mirel_platform::favour_current_thread();
  }
  void on_scheduler_exit(bool is_worker) override {
    if (is_worker) mirel_platform::unfavour_current_thread();
  }
};

struct EncoderPool {
  explicit EncoderPool(unsigned workers)
      // The scheduler's default cap is one thread per processor; the pool keeps its two workers
      // on smaller machines too.
      : parallelism(tbb::global_control::max_allowed_parallelism,
                    std::max<size_t>(tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism),
                                     workers + 1)),
        arena(static_cast<int>(workers + 1), 1),
        namer(arena) {}

  tbb::global_control parallelism;
  tbb::task_arena arena;
  WorkerNamer namer;
};

std::atomic<unsigned> g_requested_workers{0};
std::atomic<bool> g_built{false};

EncoderPool& pool() {
  // Built once, kept for the life of the process (never destroyed: workers may outlive main).
  static EncoderPool* instance = [] {
    const unsigned requested = g_requested_workers.load();
    g_built = true;
    return new EncoderPool(requested ? requested : frame_encoder_thread_count(std::thread::hardware_concurrency()));
  }();
  return *instance;
}

}  // namespace

unsigned frame_encoder_thread_count(unsigned logical_processors) { return std::clamp(logical_processors / 2, 2u, 6u); }

bool set_frame_encoder_threads(unsigned count) {
  if (g_built.load() || count == 0) return false;
  g_requested_workers = count;
  return true;
}

void run_on_encoder_pool(size_t count, const std::function<void(size_t)>& job) {
  if (count == 1) {
    job(0);
    return;
  }
  pool().arena.execute([&] {
    tbb::parallel_for(tbb::blocked_range<size_t>(0, count, 1), [&](const tbb::blocked_range<size_t>& range) {
      for (size_t i = range.begin(); i != range.end(); ++i) job(i);
    });
  });
}

void start_on_encoder_pool(std::function<void()> job) { pool().arena.enqueue(std::move(job)); }

}  // namespace tarno_lib::frame_store
