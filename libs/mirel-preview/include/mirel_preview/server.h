#pragma once
// The loopback preview server: a WebSocket endpoint on 127.0.0.1 at a port the system picks, through
// which the program's own pages receive pictures. A page joins with the path "/ws/" + token; after
// the upgrade the server only sends, one binary `PreviewFrame` per picture, always the newest one.
//
// The server runs on its own I/O threads, never on the application's job pool, so long work can not
// starve it. It logs under mirel_preview::server and never logs a request target (it holds the token).

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mirel_platform/result.h"
#include "mirel_preview/latest_frame_slot.h"

namespace mirel_preview {

inline constexpr const char* kLogTarget = "mirel_preview::server";

struct ServerOptions {
  // Origin values that may upgrade. A request without an Origin field (a native client) may upgrade
  // too; any other Origin is refused like a wrong token.
  std::vector<std::string> allowed_origins;
  // Pages upgraded at once; a good upgrade request past this many is closed without a reply. Only a
  // request with the token takes one of these, so nobody without it can keep a page out.
  uint32_t max_connections = 8;
  // Connections still before their upgrade, in a pool of their own: past this many the oldest of
  // them is closed for the new one, so peers that never finish a request cannot fill it.
  uint32_t max_pending = 16;
  // The upgrade request must have arrived and been answered within this time.
  std::chrono::milliseconds handshake_timeout{5000};
  // A longer request head is refused (closed without a reply).
  uint32_t max_request_bytes = 8192;
  // After a failed accept the loop waits this long, doubling up to accept_backoff_max.
  std::chrono::milliseconds accept_backoff_min{10};
  std::chrono::milliseconds accept_backoff_max{1000};
  unsigned io_threads = 1;
};

// The handle: `token`, `slot` (a publisher handle of the latest-frame slot), `port`. Copies share one
// server; it keeps running while any copy lives.
class PreviewServer {
 public:
  // Binds the listener and starts the accept loop on the server's own threads. An I/O error (bind,
  // local address) is returned; when no token can be made the calling thread panics with "OS RNG
  // unavailable for preview auth token".
  static mirel_platform::Result<PreviewServer> start(ServerOptions options = {});

  const std::string& token() const;
  // A publisher handle; copy it to publish from another thread.
  const FramePublisher& slot() const;
  uint16_t port() const;

  // Connections accepted and not yet ended (upgrading or upgraded).
  uint32_t open_connections() const;
  // Of those, the ones still before their upgrade.
  uint32_t pending_connections() const;
  // Failed accepts since the start.
  uint64_t accept_failures() const;

  struct Impl;

 private:
  explicit PreviewServer(std::shared_ptr<Impl> impl) : m_impl(std::move(impl)) {}
  std::shared_ptr<Impl> m_impl;
};

// The delay after the given number of accept failures in a row (1 for the first): min doubled each
// time, at most max.
std::chrono::milliseconds accept_backoff(uint32_t failures_in_a_row, std::chrono::milliseconds min,
                                         std::chrono::milliseconds max);

}  // namespace mirel_preview
