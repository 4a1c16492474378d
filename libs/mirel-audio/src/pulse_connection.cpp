#include "pulse_connection.h"

#include <utility>

#include "mirel_platform/perf_counter.h"

namespace mirel_audio {

using mirel_platform::fail_text;
using mirel_platform::Result;

namespace {

constexpr auto kQueryTimeout = std::chrono::milliseconds(3000);

bool context_failed(pa_context* c) {
  pa_context_state_t s = pa_context_get_state(c);
  return s == PA_CONTEXT_FAILED || s == PA_CONTEXT_TERMINATED;
}

}  // namespace

Result<PulseConnection> PulseConnection::connect(const char* client_name) {
  pa_mainloop* loop = pa_mainloop_new();
  if (!loop) return fail_text("cannot create the sound-server main loop");
  pa_context* context = pa_context_new(pa_mainloop_get_api(loop), client_name);
  if (!context) {
    pa_mainloop_free(loop);
    return fail_text("cannot create a sound-server context");
  }
  PulseConnection connection(loop, context);
  if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    return fail_text(connection.last_error());
  }
  bool ready = connection.run_until([&] { return pa_context_get_state(context) == PA_CONTEXT_READY; }, kQueryTimeout);
  if (!ready) {
    std::string error = context_failed(context) ? connection.last_error() : "the sound server did not answer";
    return fail_text(error);
  }
  return connection;
}

PulseConnection::PulseConnection(PulseConnection&& other) noexcept
    : m_mainloop(std::exchange(other.m_mainloop, nullptr)), m_context(std::exchange(other.m_context, nullptr)) {}

PulseConnection::~PulseConnection() {
  if (m_context) {
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
  }
  if (m_mainloop) pa_mainloop_free(m_mainloop);
}

std::string PulseConnection::last_error() const { return pa_strerror(pa_context_errno(m_context)); }

bool PulseConnection::run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const int64_t deadline =
      mirel_platform::perf_counter::now_ticks() + std::chrono::duration_cast<std::chrono::nanoseconds>(timeout).count();
  while (!done()) {
    if (context_failed(m_context)) return false;
    if (mirel_platform::perf_counter::now_ticks() > deadline) return false;
    // Blocks for at most the next timer or event; a short poll keeps the deadline honoured.
    if (pa_mainloop_prepare(m_mainloop, 20'000) < 0) return false;
    if (pa_mainloop_poll(m_mainloop) < 0) return false;
    if (pa_mainloop_dispatch(m_mainloop) < 0) return false;
  }
  return true;
}

void PulseConnection::pump() {
  while (pa_mainloop_iterate(m_mainloop, 0, nullptr) > 0) {
  }
}

namespace {

// Runs an operation to its end; false when the server did not finish it.
bool finish(PulseConnection& c, pa_operation* op, const bool& done) {
  if (!op) return false;
  bool ok = c.run_until([&] { return done; }, kQueryTimeout);
  if (!ok) pa_operation_cancel(op);
  pa_operation_unref(op);
  return ok;
}

}  // namespace

Result<PulseServer> PulseConnection::server_info() {
  struct State {
    PulseServer server;
    bool done = false;
  } state;
  auto on_info = [](pa_context*, const pa_server_info* info, void* user) {
    auto* s = static_cast<State*>(user);
    if (info) {
      if (info->default_sink_name) s->server.default_sink = info->default_sink_name;
      if (info->default_source_name) s->server.default_source = info->default_source_name;
    }
    s->done = true;
  };
  if (!finish(*this, pa_context_get_server_info(m_context, on_info, &state), state.done)) {
    return fail_text(last_error());
  }
  return state.server;
}

Result<std::vector<PulseSource>> PulseConnection::sources() {
  struct State {
    std::vector<PulseSource> list;
    bool done = false;
  } state;
  auto on_source = [](pa_context*, const pa_source_info* info, int eol, void* user) {
    auto* s = static_cast<State*>(user);
    if (eol != 0 || !info) {
      s->done = true;
      return;
    }
    PulseSource source;
    source.name = info->name ? info->name : "";
    source.description = info->description ? info->description : "";
    source.is_monitor = info->monitor_of_sink != PA_INVALID_INDEX;
    source.sample_spec = info->sample_spec;
    s->list.push_back(std::move(source));
  };
  if (!finish(*this, pa_context_get_source_info_list(m_context, on_source, &state), state.done)) {
    return fail_text(last_error());
  }
  return state.list;
}

Result<std::optional<std::string>> PulseConnection::monitor_of_sink(const std::string& sink) {
  struct State {
    std::optional<std::string> monitor;
    bool done = false;
  } state;
  auto on_sink = [](pa_context*, const pa_sink_info* info, int eol, void* user) {
    auto* s = static_cast<State*>(user);
    if (eol != 0 || !info) {
      s->done = true;
      return;
    }
    if (info->monitor_source_name) s->monitor = info->monitor_source_name;
  };
  if (!finish(*this, pa_context_get_sink_info_by_name(m_context, sink.c_str(), on_sink, &state), state.done)) {
    return fail_text(last_error());
  }
  return state.monitor;
}

}  // namespace mirel_audio
