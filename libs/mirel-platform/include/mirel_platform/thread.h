#pragma once
// Threads are started through spawn_thread: it names the thread (15 characters at most on Linux),
// sets its stack size, and routes a fatal failure of its body to the fatal-error hook, which ends
// only that thread. A thread that runs until it is told to stop is a StoppableThread: its owner
// holds the stop, and the body only reads its stop token.
//
// A fatal failure is an exception that leaves a thread body. panic() throws one that carries its
// source location; any other exception is reported at the spawn site's location.

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <source_location>
#include <stop_token>
#include <string>

#include "mirel_platform/result.h"

namespace mirel_platform {

struct PanicInfo {
  // The failure's text; absent when the failure carried none (reported as a non-string payload).
  std::optional<std::string> payload;
  std::string file;
  uint32_t line = 0;
  std::string thread_name;
};

using PanicHook = std::function<void(const PanicInfo&)>;

// The process-wide fatal-error hook. set_panic_hook returns the hook it replaced; the first one is
// the default report, which writes the failure to standard error.
PanicHook set_panic_hook(PanicHook hook);
void default_panic_report(const PanicInfo& info);
// Runs the installed hook. Safe from any thread.
void report_panic(const PanicInfo& info);

class PanicError : public std::exception {
 public:
  PanicError(std::string message, std::source_location location)
      : m_message(std::move(message)), m_location(location) {}
  const char* what() const noexcept override { return m_message.c_str(); }
  const std::source_location& location() const { return m_location; }

 private:
  std::string m_message;
  std::source_location m_location;
};

// Ends the calling thread's current body with a fatal failure.
[[noreturn]] void panic(std::string message, std::source_location location = std::source_location::current());

// Builds the report of the exception in flight (call inside a catch block).
PanicInfo panic_info_from_current_exception(const std::source_location& fallback);

// Runs body; a fatal failure is reported and turned into false.
bool run_reporting_panics(const std::function<void()>& body,
                          std::source_location location = std::source_location::current());

// A failure that escapes everything (std::terminate) is reported, the log flushed, and the process
// ends with exit code 101.
void install_terminate_handler();

inline constexpr int kPanicExitCode = 101;

class Thread {
 public:
  Thread() = default;
  Thread(Thread&& other) noexcept;
  Thread& operator=(Thread&& other) noexcept;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  // A thread that is neither joined nor detached is detached.
  ~Thread();

  bool joinable() const { return m_joinable; }
  void join();
  void detach();
  unsigned long native_id() const { return m_handle; }

 private:
  friend Result<Thread> spawn_thread(std::string, std::function<void()>, size_t, std::source_location);
  unsigned long m_handle = 0;
  bool m_joinable = false;
};

inline constexpr size_t kDefaultStackSize = 2 * 1024 * 1024;

// Errors read "failed to spawn thread: <os error>".
Result<Thread> spawn_thread(std::string name, std::function<void()> body, size_t stack_size = kDefaultStackSize,
                            std::source_location location = std::source_location::current());

// A thread that owns its stop: its body takes a std::stop_token, request_stop() asks it to end, and
// the destructor asks and then joins. A detached thread is no longer joined, but its stop can still
// be asked for, by request_stop() or by the destructor.
class StoppableThread {
 public:
  StoppableThread() = default;
  StoppableThread(StoppableThread&& other) noexcept = default;
  // Asks the thread held before to stop (and joins it, unless detached) before taking the other.
  StoppableThread& operator=(StoppableThread&& other) noexcept;
  StoppableThread(const StoppableThread&) = delete;
  StoppableThread& operator=(const StoppableThread&) = delete;
  ~StoppableThread();

  void request_stop() { m_stop.request_stop(); }
  bool joinable() const { return m_thread.joinable(); }
  void join() { m_thread.join(); }
  void detach() { m_thread.detach(); }

 private:
  friend Result<StoppableThread> spawn_stoppable_thread(std::string, std::function<void(std::stop_token)>, size_t,
                                                        std::source_location);
  Thread m_thread;
  std::stop_source m_stop{std::nostopstate};
};

// spawn_thread for a body that watches its stop token.
Result<StoppableThread> spawn_stoppable_thread(std::string name, std::function<void(std::stop_token)> body,
                                               size_t stack_size = kDefaultStackSize,
                                               std::source_location location = std::source_location::current());

// The calling thread's name as spawn_thread set it ("main" for the first thread).
std::string current_thread_name();

// Puts the calling thread ahead of ordinary work (nice -10, or as far as the process's nice limit
// allows), for the threads that keep a take's pictures and sound coming on a busy computer; true when
// it could. Without the right to, the thread runs as before. The first answer of the process is logged.
bool favour_current_thread();
// Gives the calling thread the ordinary share again (nice 0), which needs no right.
void unfavour_current_thread();

}  // namespace mirel_platform
