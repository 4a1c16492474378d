#pragma once
// A private connection to the sound server on its own non-threaded main loop, driven by the
// thread that owns it.

#include <pulse/pulseaudio.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mirel_platform/result.h"

namespace mirel_audio {

struct PulseSource {
  std::string name;
  std::string description;
  bool is_monitor = false;
  pa_sample_spec sample_spec{};
};

struct PulseServer {
  std::string default_sink;
  std::string default_source;
};

class PulseConnection {
 public:
  // Connects (without spawning a server) and waits until the context is ready.
  static mirel_platform::Result<PulseConnection> connect(const char* client_name);

  PulseConnection(PulseConnection&& other) noexcept;
  PulseConnection& operator=(PulseConnection&&) = delete;
  PulseConnection(const PulseConnection&) = delete;
  ~PulseConnection();

  pa_context* context() const { return m_context; }
  pa_mainloop* mainloop() const { return m_mainloop; }
  // The server's last error as text.
  std::string last_error() const;

  mirel_platform::Result<PulseServer> server_info();
  mirel_platform::Result<std::vector<PulseSource>> sources();
  // The monitor source of a sink, or none when the sink does not exist.
  mirel_platform::Result<std::optional<std::string>> monitor_of_sink(const std::string& sink);

  // Runs the loop until done() holds or the timeout passes; false on timeout or a failed context.
  bool run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout);
  // Dispatches pending events without blocking.
  void pump();

 private:
  PulseConnection(pa_mainloop* mainloop, pa_context* context) : m_mainloop(mainloop), m_context(context) {}
  pa_mainloop* m_mainloop = nullptr;
  pa_context* m_context = nullptr;
};

}  // namespace mirel_audio
