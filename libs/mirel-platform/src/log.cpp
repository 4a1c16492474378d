#include "mirel_platform/log.h"

#include <chrono>

#include "mirel_platform/log_output.h"

namespace mirel_platform::log {
namespace {

// Set once and never destroyed: threads may log until the process ends.
std::atomic<Subscriber*> g_subscriber{nullptr};
std::atomic<uint8_t> g_max_level{static_cast<uint8_t>(Level::Off)};

thread_local std::vector<SpanRecord> t_spans;

}  // namespace

bool install(std::unique_ptr<Subscriber> subscriber) {
  Subscriber* expected = nullptr;
  Subscriber* raw = subscriber.get();
  if (!g_subscriber.compare_exchange_strong(expected, raw, std::memory_order_acq_rel)) return false;
  subscriber.release();
  g_max_level.store(static_cast<uint8_t>(raw->max_level()), std::memory_order_release);
  return true;
}

Subscriber* installed() { return g_subscriber.load(std::memory_order_acquire); }

Level max_level() { return static_cast<Level>(g_max_level.load(std::memory_order_relaxed)); }

bool CallSite::resolve() {
  Subscriber* subscriber = installed();
  if (!subscriber) return false;  // not cached: a subscriber may come later
  const bool on = subscriber->enabled(m_level, m_target);
  m_state.store(on ? kOn : kOff, std::memory_order_relaxed);
  return on;
}

void emit(const CallSite& site, FieldList fields, std::string message, std::source_location location) {
  Subscriber* subscriber = installed();
  if (!subscriber) return;
  subscriber->event(Event{site.level(), site.target(), std::move(message), std::move(fields), location});
}

void emit_dynamic(Level level, std::string_view target, std::string message, FieldList fields,
                  std::source_location location) {
  Subscriber* subscriber = installed();
  if (!subscriber || static_cast<uint8_t>(level) > static_cast<uint8_t>(max_level())) return;
  if (!subscriber->enabled(level, target)) return;
  subscriber->event(Event{level, target, std::move(message), std::move(fields), location});
}

void flush(int timeout_ms) {
  auto* subscriber = dynamic_cast<LineSubscriber*>(installed());
  if (subscriber && subscriber->file()) subscriber->file()->flush(std::chrono::milliseconds(timeout_ms));
}

Span::Span(std::string name, FieldList fields) { t_spans.push_back({std::move(name), std::move(fields)}); }

Span::~Span() { t_spans.pop_back(); }

const std::vector<SpanRecord>& current_spans() { return t_spans; }

}  // namespace mirel_platform::log
