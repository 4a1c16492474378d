#include "mirel_platform/thread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "mirel_platform/log.h"
#include "mirel_platform/try.h"

namespace mirel_platform {
namespace {

std::mutex& hook_mutex() {
  static std::mutex* mutex = new std::mutex;  // never destroyed: threads may report after main
  return *mutex;
}

PanicHook& hook_slot() {
  static PanicHook* hook = new PanicHook(default_panic_report);
  return *hook;
}

thread_local std::string t_thread_name;

struct ThreadStart {
  std::string name;
  std::function<void()> body;
  std::source_location location;
};

void* thread_main(void* raw) {
  std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(raw));
  t_thread_name = start->name;
  if (!start->name.empty()) {
    const std::string kernel_name = start->name.substr(0, 15);  // the kernel keeps 15 characters
    pthread_setname_np(pthread_self(), kernel_name.c_str());
  }
  run_reporting_panics(start->body, start->location);
  return nullptr;
}

}  // namespace

PanicHook set_panic_hook(PanicHook hook) {
  std::lock_guard lock(hook_mutex());
  PanicHook previous = std::move(hook_slot());
  hook_slot() = std::move(hook);
  return previous;
}

void default_panic_report(const PanicInfo& info) {
  const std::string name = info.thread_name.empty() ? std::string("<unnamed>") : info.thread_name;
  const std::string text = fmt::format("thread '{}' panicked at {}:{}:\n{}\n", name, info.file, info.line,
                                       info.payload ? *info.payload : std::string("Box<dyn Any>"));
  // One write, so reports of several threads do not interleave.
  [[maybe_unused]] const ssize_t ignored = ::write(2, text.data(), text.size());
}

void report_panic(const PanicInfo& info) {
  PanicHook hook;
  {
    std::lock_guard lock(hook_mutex());
    hook = hook_slot();
  }
  if (hook) hook(info);
}

void panic(std::string message, std::source_location location) { throw PanicError(std::move(message), location); }

PanicInfo panic_info_from_current_exception(const std::source_location& fallback) {
  PanicInfo info;
  info.thread_name = current_thread_name();
  info.file = fallback.file_name();
  info.line = fallback.line();
  try {
    throw;
  } catch (const PanicError& error) {
    info.payload = error.what();
    info.file = error.location().file_name();
    info.line = error.location().line();
  } catch (const std::exception& error) {
    info.payload = error.what();
  } catch (const std::string& text) {
    info.payload = text;
  } catch (const char* text) {
    info.payload = std::string(text);
  } catch (...) {
  }
  return info;
}

bool run_reporting_panics(const std::function<void()>& body, std::source_location location) {
  try {
    body();
    return true;
  } catch (...) {
    report_panic(panic_info_from_current_exception(location));
    return false;
  }
}

void install_terminate_handler() {
  std::set_terminate([] {
    PanicInfo info;
    if (std::current_exception()) {
      info = panic_info_from_current_exception(std::source_location::current());
    } else {
      info.thread_name = current_thread_name();
      info.payload = "terminate called without an active exception";
    }
    report_panic(info);
    log::flush(500);
    ::_exit(kPanicExitCode);
  });
}

Thread::Thread(Thread&& other) noexcept : m_handle(other.m_handle), m_joinable(other.m_joinable) {
  other.m_joinable = false;
}

Thread& Thread::operator=(Thread&& other) noexcept {
  if (this != &other) {
    if (m_joinable) detach();
    m_handle = other.m_handle;
    m_joinable = other.m_joinable;
    other.m_joinable = false;
  }
  return *this;
}

Thread::~Thread() {
  if (m_joinable) detach();
}

void Thread::join() {
  if (!m_joinable) return;
  m_joinable = false;
  pthread_join(static_cast<pthread_t>(m_handle), nullptr);
}

void Thread::detach() {
  if (!m_joinable) return;
  m_joinable = false;
  pthread_detach(static_cast<pthread_t>(m_handle));
}

Result<Thread> spawn_thread(std::string name, std::function<void()> body, size_t stack_size,
                            std::source_location location) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  if (stack_size > 0) pthread_attr_setstacksize(&attr, stack_size);
  auto start = std::make_unique<ThreadStart>(ThreadStart{name, std::move(body), location});
  pthread_t handle{};
  const int err = pthread_create(&handle, &attr, thread_main, start.get());
  pthread_attr_destroy(&attr);
  if (err != 0) return fail("failed to spawn thread: {}", os_error_text(err));
  start.release();
  Thread thread;
  thread.m_handle = static_cast<unsigned long>(handle);
  thread.m_joinable = true;
  return thread;
}

StoppableThread& StoppableThread::operator=(StoppableThread&& other) noexcept {
  if (this != &other) {
    m_stop.request_stop();
    m_thread.join();
    m_thread = std::move(other.m_thread);
    m_stop = std::move(other.m_stop);
  }
  return *this;
}

StoppableThread::~StoppableThread() {
  m_stop.request_stop();
  m_thread.join();
}

Result<StoppableThread> spawn_stoppable_thread(std::string name, std::function<void(std::stop_token)> body,
                                               size_t stack_size, std::source_location location) {
  std::stop_source stop;
  auto thread = TRY(spawn_thread(
      std::move(name), [body = std::move(body), token = stop.get_token()] { body(token); }, stack_size, location));
  StoppableThread owned;
  owned.m_thread = std::move(thread);
  owned.m_stop = std::move(stop);
  return owned;
}

std::string current_thread_name() {
  if (!t_thread_name.empty()) return t_thread_name;
  if (::gettid() == ::getpid()) return "main";
  return {};
}

namespace {

constexpr int kFavouredNice = -10;

// The lowest nice value the process may take without the right to any: 20 - RLIMIT_NICE.
int nice_floor() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NICE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return -20;
  return 20 - static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 40));
}

}  // namespace

bool favour_current_thread() {
  static std::atomic<bool> logged{false};
  const auto tid = static_cast<id_t>(::gettid());
  bool favoured = ::setpriority(PRIO_PROCESS, tid, kFavouredNice) == 0;
  const int error = errno;
  int nice = kFavouredNice;
  if (!favoured && (error == EACCES || error == EPERM)) {
    nice = nice_floor();
    favoured = nice < 0 && nice > kFavouredNice && ::setpriority(PRIO_PROCESS, tid, nice) == 0;
  }
  if (!logged.exchange(true)) {
    if (favoured) {
      MLOG_INFO("mirel_platform::thread", "recording threads run at nice {}", nice);
    } else {
      MLOG_INFO("mirel_platform::thread", "recording threads run at the ordinary priority: {}", std::strerror(error));
    }
  }
  return favoured;
}

void unfavour_current_thread() { (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 0); }

}  // namespace mirel_platform
