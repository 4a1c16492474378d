#pragma once
// The process-wide structured log. Every module emits events with a level, a target (its module
// path, e.g. "mirel_capture::capture"), a message and named fields:
//
//   MLOG_INFO(kLogTarget, "opened {} at {} fps", name, fps);
//   MLOG_EVENT(Level::Info, "tarno_lib", (field("version", "1.0.0")), "TARNO starting");
//
// Before a subscriber is installed every event is discarded. A call site whose event the filter
// refuses costs one load and compare: its verdict is cached once a subscriber exists.

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include <fmt/format.h>

namespace mirel_platform::log {

// In decreasing severity; Off passes nothing.
enum class Level : uint8_t { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

// A value written for display: unquoted, as it stands.
struct Display {
  std::string text;
};

// A field value in its debug form: text is quoted and escaped, numbers and booleans plain.
using Value = std::variant<std::string, Display, int64_t, uint64_t, double, bool>;

struct Field {
  std::string name;
  Value value;
};

inline Field field(std::string name, std::string_view text) { return {std::move(name), std::string(text)}; }
inline Field field(std::string name, const char* text) { return {std::move(name), std::string(text)}; }
inline Field field(std::string name, std::string text) { return {std::move(name), std::move(text)}; }
inline Field field(std::string name, Display display) { return {std::move(name), std::move(display)}; }
inline Field field(std::string name, bool value) { return {std::move(name), value}; }
inline Field field(std::string name, double value) { return {std::move(name), value}; }
inline Field field(std::string name, float value) { return {std::move(name), static_cast<double>(value)}; }
template <class T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) Field field(std::string name, T value) {
  if constexpr (std::is_signed_v<T>) {
    return {std::move(name), static_cast<int64_t>(value)};
  } else {
    return {std::move(name), static_cast<uint64_t>(value)};
  }
}
inline Display display(std::string text) { return Display{std::move(text)}; }

using FieldList = std::vector<Field>;

struct Event {
  Level level;
  std::string_view target;
  std::string message;
  FieldList fields;
  std::source_location location;
};

// Receives every event that passed its own filter; shared by all threads.
class Subscriber {
 public:
  virtual ~Subscriber() = default;
  virtual bool enabled(Level level, std::string_view target) const = 0;
  virtual Level max_level() const = 0;
  virtual void event(const Event& event) = 0;
};

// Installs the process-wide subscriber. Only the first call takes effect; later ones return false
// and their subscriber is destroyed.
bool install(std::unique_ptr<Subscriber> subscriber);
Subscriber* installed();

// The most verbose level the installed subscriber can pass (Off before install).
Level max_level();

// One per call site, made by the macros. Its verdict is computed once a subscriber exists.
class CallSite {
 public:
  constexpr CallSite(std::string_view target, Level level) : m_target(target), m_level(level) {}
  bool enabled() {
    const uint8_t cached = m_state.load(std::memory_order_relaxed);
    if (cached != kUnknown) return cached == kOn;
    return resolve();
  }
  std::string_view target() const { return m_target; }
  Level level() const { return m_level; }

 private:
  static constexpr uint8_t kUnknown = 0, kOn = 1, kOff = 2;
  bool resolve();
  std::string_view m_target;
  Level m_level;
  std::atomic<uint8_t> m_state{kUnknown};
};

void emit(const CallSite& site, FieldList fields, std::string message,
          std::source_location location = std::source_location::current());

// For events whose target or level is only known at run time (bridged library logs).
void emit_dynamic(Level level, std::string_view target, std::string message, FieldList fields = {},
                  std::source_location location = std::source_location::current());

// Waits until the file output has written what was queued, at most timeout_ms. Best effort: used
// before the process ends with _exit.
void flush(int timeout_ms);

// A span: while it lives on a thread, every event of that thread is written inside it.
class Span {
 public:
  explicit Span(std::string name, FieldList fields = {});
  ~Span();
  Span(const Span&) = delete;
  Span& operator=(const Span&) = delete;
};

struct SpanRecord {
  std::string name;
  FieldList fields;
};
// The open spans of the calling thread, outermost first.
const std::vector<SpanRecord>& current_spans();

}  // namespace mirel_platform::log

#define MLOG_UNPAREN_(...) __VA_ARGS__

#define MLOG_EVENT(level_, target_, fields_, ...)                                                      \
  do {                                                                                                 \
    static ::mirel_platform::log::CallSite mlog_site_{(target_), ::mirel_platform::log::level_};       \
    if (static_cast<uint8_t>(::mirel_platform::log::level_) <=                                         \
            static_cast<uint8_t>(::mirel_platform::log::max_level()) &&                                \
        mlog_site_.enabled()) {                                                                        \
      ::mirel_platform::log::emit(mlog_site_, ::mirel_platform::log::FieldList{MLOG_UNPAREN_ fields_}, \
                                  ::fmt::format(__VA_ARGS__));                                         \
    }                                                                                                  \
  } while (0)

#define MLOG_ERROR(target_, ...) MLOG_EVENT(Level::Error, target_, (), __VA_ARGS__)
#define MLOG_WARN(target_, ...) MLOG_EVENT(Level::Warn, target_, (), __VA_ARGS__)
#define MLOG_INFO(target_, ...) MLOG_EVENT(Level::Info, target_, (), __VA_ARGS__)
#define MLOG_DEBUG(target_, ...) MLOG_EVENT(Level::Debug, target_, (), __VA_ARGS__)
#define MLOG_TRACE(target_, ...) MLOG_EVENT(Level::Trace, target_, (), __VA_ARGS__)
