#pragma once
// Collects the log events of a test binary. The process-wide subscriber can be installed once, so every
// test shares one collector and clears it first.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "mirel_platform/log.h"

namespace mirel_testing {

struct LoggedEvent {
  mirel_platform::log::Level level;
  std::string target;
  std::string message;
};

class LogCapture final : public mirel_platform::log::Subscriber {
 public:
  static LogCapture& get() {
    static LogCapture* instance = [] {
      auto owned = std::make_unique<LogCapture>();
      LogCapture* raw = owned.get();
      mirel_platform::log::install(std::move(owned));
      return raw;
    }();
    return *instance;
  }
  bool enabled(mirel_platform::log::Level, std::string_view) const override { return true; }
  mirel_platform::log::Level max_level() const override { return mirel_platform::log::Level::Trace; }
  void event(const mirel_platform::log::Event& e) override {
    std::lock_guard lock(m_mutex);
    m_events.push_back({e.level, std::string(e.target), e.message});
  }
  void clear() {
    std::lock_guard lock(m_mutex);
    m_events.clear();
  }
  std::vector<LoggedEvent> events() {
    std::lock_guard lock(m_mutex);
    return m_events;
  }
  std::vector<std::string> messages() {
    std::vector<std::string> out;
    for (const auto& e : events()) out.push_back(e.message);
    return out;
  }
  // "target: message" of every event since the last call.
  std::vector<std::string> take_lines() {
    std::lock_guard lock(m_mutex);
    std::vector<std::string> out;
    for (const auto& e : m_events) out.push_back(e.target + ": " + e.message);
    m_events.clear();
    return out;
  }

 private:
  std::mutex m_mutex;
  std::vector<LoggedEvent> m_events;
};

}  // namespace mirel_testing
