#pragma once
// The pieces of the log subscriber: the level filter, the line formatter, the daily rolling file
// and its background writer. init_logging (the application's set-up) wires them together; tests
// use them one by one with an injected clock and folder.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mirel_platform/log.h"
#include "mirel_platform/thread.h"
#include "mirel_platform/utf8.h"

namespace mirel_platform::log {

using SystemClock = std::function<std::chrono::system_clock::time_point()>;

// --- level filter ---------------------------------------------------------------------------

// Comma-separated directives: a bare level ("warn") for every target, or "target=level" for every
// target that begins with that text. The most specific (longest) matching directive decides; an
// event that no directive matches is dropped. Empty pieces between commas are ignored.
class Filter {
 public:
  struct Directive {
    std::string target;  // empty: every target
    Level level;
  };
  // Absent when any directive does not parse.
  static std::optional<Filter> parse(std::string_view text);
  bool enabled(Level level, std::string_view target) const;
  Level max_level() const;

 private:
  std::vector<Directive> m_directives;
};

inline constexpr std::string_view kDefaultFilter =
    "warn,tarno=info,tarno_lib=info,mirel_capture=info,mirel_input=info,mirel_zoom=info,"
    "mirel_render=info,mirel_encode=info,mirel_project=info,mirel_preview=info";

// The filter from the environment variable's raw value: the variable when it is set, valid UTF-8
// and parses in full, the built-in default otherwise.
Filter filter_from_env(const char* value);

// --- line format ----------------------------------------------------------------------------

enum class Colour { Off, On };

// "2025-03-07T08:15:02.123456Z", a year past 9999 with "+", "<unknown time>" when the time has no
// date.
std::string format_time(std::chrono::sys_time<std::chrono::microseconds> time);
inline std::string format_time(std::chrono::system_clock::time_point time) {
  return format_time(std::chrono::floor<std::chrono::microseconds>(time));
}

// One output line, ending in a line feed.
std::string format_line(const Event& event, const std::vector<SpanRecord>& spans,
                        std::chrono::system_clock::time_point time, Colour colour);

// Debug form of a text: quoted, with quotes, backslashes and control characters escaped.
std::string debug_quote(std::string_view text);

// --- rolling file ---------------------------------------------------------------------------

// Receives whole lines from the background writer, in order.
class LineSink {
 public:
  virtual ~LineSink() = default;
  virtual void write_line(std::string_view line) = 0;
};

// "tarno.log.YYYY-MM-DD" in a folder, a new file at each 00:00 UTC, at most `max_files` kept.
class RollingFile final : public LineSink {
 public:
  static constexpr std::string_view kPrefix = "tarno.log";
  static constexpr size_t kMaxFiles = 7;

  // Removes old files, opens today's file for appending (re-creating the folder and retrying once
  // when the open fails). Absent when no file could be opened.
  static std::unique_ptr<RollingFile> open(std::filesystem::path folder, SystemClock clock,
                                           size_t max_files = kMaxFiles);
  ~RollingFile() override;

  // Rolls first when the next UTC day has begun; a failed roll keeps the previous file.
  void write_line(std::string_view line) override;

  static std::string file_name_for(std::chrono::system_clock::time_point time);

 private:
  RollingFile(std::filesystem::path folder, SystemClock clock, size_t max_files);
  void roll(std::chrono::system_clock::time_point now);
  std::filesystem::path m_folder;
  SystemClock m_clock;
  size_t m_max_files;
  int m_fd = -1;
  std::filesystem::path m_path;
  std::chrono::system_clock::time_point m_next_roll;
};

// Deletes the oldest log files (by creation time) so that max_files − 1 remain. Counted are
// regular files whose names are valid UTF-8 and begin with "tarno.log".
void remove_old_log_files(const std::filesystem::path& folder, size_t max_files);

// --- background writer ----------------------------------------------------------------------

// A bounded queue of lines drained by one thread into a sink. A full queue drops the new line.
class BackgroundWriter {
 public:
  static constexpr size_t kCapacity = 128'000;

  static Result<std::unique_ptr<BackgroundWriter>> start(std::unique_ptr<LineSink> sink, size_t capacity = kCapacity);
  // Stops the thread after it has written what was queued.
  ~BackgroundWriter();

  // Never blocks on the sink; false when the queue was full and the line dropped.
  bool push(std::string line);
  // Waits until every queued line was written, at most the timeout. True when drained.
  bool flush(std::chrono::milliseconds timeout);
  uint64_t dropped() const;

 private:
  BackgroundWriter(std::unique_ptr<LineSink> sink, size_t capacity);
  void run();
  std::unique_ptr<LineSink> m_sink;
  size_t m_capacity;
  mutable std::mutex m_mutex;
  std::condition_variable m_wake;
  std::condition_variable m_drained;
  std::deque<std::string> m_queue;
  bool m_busy = false;
  bool m_stop = false;
  uint64_t m_dropped = 0;
  Thread m_thread;
};

// --- subscriber -----------------------------------------------------------------------------

struct OutputConfig {
  Filter filter;
  BackgroundWriter* file = nullptr;  // absent: no file output
  int console_fd = 2;                // -1: no console output
  Colour console_colour = Colour::On;
  SystemClock clock;
};

// The filter applied to both outputs; each passing event formatted once per output.
class LineSubscriber final : public Subscriber {
 public:
  explicit LineSubscriber(OutputConfig config);
  bool enabled(Level level, std::string_view target) const override;
  Level max_level() const override;
  void event(const Event& event) override;
  BackgroundWriter* file() const { return m_config.file; }

 private:
  OutputConfig m_config;
  std::mutex m_console_mutex;
};

}  // namespace mirel_platform::log

namespace mirel_platform::log {

struct LogSetup {
  std::filesystem::path folder;              // the log folder; empty: no file output
  const char* filter_variable = nullptr;     // raw value of the filter variable, null when unset
  const char* no_colour_variable = nullptr;  // raw value of NO_COLOR, null when unset
  SystemClock clock;                         // empty: the system clock
  int console_fd = 2;
};

// Colour stays on unless NO_COLOR is set to a non-empty, valid UTF-8 value.
Colour console_colour_from_env(const char* no_colour);

// Builds the filter, the file output (folder, rolling file, background writer kept in the
// process-wide writer guard) and the console output, and installs them as the process-wide
// subscriber. Never fails: a missing piece falls back as the log's rules say. True when this call's
// subscriber was installed (false for a second call).
bool init(LogSetup setup);

}  // namespace mirel_platform::log
