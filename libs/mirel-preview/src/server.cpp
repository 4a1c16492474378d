#include "mirel_preview/server.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <optional>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/websocket/stream.hpp>

#include "mirel_platform/log.h"
#include "mirel_platform/thread.h"
#include "mirel_platform/try.h"
#include "mirel_preview/token.h"
#include "peer_frames.h"
#include "upgrade_check.h"

namespace mirel_preview {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

std::chrono::milliseconds accept_backoff(uint32_t failures_in_a_row, std::chrono::milliseconds min,
                                         std::chrono::milliseconds max) {
  std::chrono::milliseconds delay = min;
  for (uint32_t i = 1; i < failures_in_a_row && delay < max; ++i) delay *= 2;
  return std::min(delay, max);
}

namespace {

// The system's text with its number, as every OS error of the program reads.
std::string error_text(const beast::error_code& ec) {
  return ec.category() == boost::system::system_category() ? mirel_platform::os_error_text(ec.value()) : ec.message();
}

class ClientStream;

}  // namespace

struct PreviewServer::Impl {
  ServerOptions options;
  std::string token;
  std::string expected_path;
  FramePublisher slot;
  FramePublisher loop_slot;
  uint16_t port = 0;

  std::unique_ptr<net::io_context> io;
  std::optional<net::executor_work_guard<net::io_context::executor_type>> work;
  std::unique_ptr<tcp::acceptor> acceptor;
  std::unique_ptr<net::steady_timer> backoff_timer;
  std::vector<mirel_platform::Thread> threads;

  std::atomic<uint32_t> open{0};
  // Connections past a good upgrade request; at most options.max_connections.
  std::atomic<uint32_t> pages{0};
  // Connections before their upgrade, oldest first.
  std::mutex pending_mutex;
  std::vector<std::pair<const ClientStream*, std::weak_ptr<ClientStream>>> pending;
  std::atomic<uint64_t> failures{0};
  // Touched by the accept loop only.
  uint32_t failures_in_a_row = 0;
  std::optional<Clock::time_point> last_failure_log;

  explicit Impl(FramePublisher first) : slot(std::move(first)), loop_slot(slot) {}
  ~Impl();

  void accept_next();
  void on_accept(const beast::error_code& ec, tcp::socket socket);
  void accept_failed(const beast::error_code& ec);
  void serve(tcp::socket socket);
  // Takes a page slot; false when every one is taken.
  bool take_page();
  void leave_pending(const ClientStream* stream);
};

namespace {

// Lets each write take everything left, where asio's own conditions stop at 64 KB per call.
struct WholeWrites {
  size_t operator()(const beast::error_code& ec, size_t) const { return ec ? 0 : size_t{1} << 30; }
};

// One connected page: the upgrade with the request check, then the newest picture after each change.
class ClientStream : public std::enable_shared_from_this<ClientStream> {
 public:
  ClientStream(tcp::socket socket, PreviewServer::Impl& server)
      : m_server(server), m_stream(std::move(socket)), m_deadline(Clock::now() + server.options.handshake_timeout) {}
  ~ClientStream() {
    if (m_page) m_server.pages.fetch_sub(1, std::memory_order_acq_rel);
    m_server.open.fetch_sub(1, std::memory_order_acq_rel);
  }

  net::any_io_executor executor() { return m_stream.get_executor(); }

  // On the stream's strand.
  void start(FrameSubscription subscription) {
    m_subscription.emplace(std::move(subscription));
    m_parser.emplace();
    m_parser->header_limit(m_server.options.max_request_bytes);
    m_parser->body_limit(0);
    m_buffer = beast::flat_buffer(m_server.options.max_request_bytes);
    m_stream.expires_at(m_deadline);
    http::async_read(m_stream, m_buffer, *m_parser,
                     [self = shared_from_this()](beast::error_code ec, size_t) { self->on_request(ec); });
  }

  // On the stream's strand, after a publish.
  void wake() {
    if (m_upgraded && !m_sending && !m_ended) send_newest();
  }

  // On the stream's strand: the pending pool is full and this is its oldest connection.
  void evict() {
    if (!m_pending || m_ended) return;
    MLOG_DEBUG(kLogTarget, "preview connection closed before its upgrade to make room for a newer one");
    end();
  }

 private:
  void on_request(const beast::error_code& ec) {
    leave_pending();
    if (ec) return reject(ec.message());
    const UpgradeRequest& request = m_parser->get();
    switch (check_upgrade(request, m_server.expected_path, m_server.options.allowed_origins)) {
      case UpgradeVerdict::not_upgrade:
        return reject("not a WebSocket upgrade request");
      case UpgradeVerdict::refused:
        return refuse();
      case UpgradeVerdict::accepted:
        if (!m_server.take_page()) return reject("every page slot is taken");
        m_page = true;
        return upgrade(normalized_for_accept(request));
    }
  }

  void leave_pending() {
    if (!std::exchange(m_pending, false)) return;
    m_server.leave_pending(this);
  }

  void refuse() {
    net::async_write(m_stream, net::buffer(kRefusal.data(), kRefusal.size()),
                     [self = shared_from_this()](beast::error_code, size_t) {
                       beast::error_code ignored;
                       self->m_stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
                       self->reject("HTTP error: 403 Forbidden");
                     });
  }

  void upgrade(UpgradeRequest request) {
    m_stream.expires_never();
    m_ws.emplace(std::move(m_stream));
    const auto left = std::max<Clock::duration>(m_deadline - Clock::now(), std::chrono::milliseconds(1));
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = left;
    timeouts.idle_timeout = websocket::stream_base::none();
    timeouts.keep_alive_pings = false;
    m_ws->set_option(timeouts);
    m_ws->auto_fragment(false);
    m_ws->binary(true);
    m_ws->async_accept(request, [self = shared_from_this()](beast::error_code ec) { self->on_upgraded(ec); });
  }

  void on_upgraded(const beast::error_code& ec) {
    if (ec) return reject(ec.message());
    m_upgraded = true;
    beast::error_code ignored;
    socket().set_option(tcp::no_delay(true), ignored);
    watch_peer();
    send_newest();
  }

  // Reads only to notice the page closing; what it sends is skipped.
  void watch_peer() {
    beast::get_lowest_layer(*m_ws).async_read_some(
        net::buffer(m_peer_bytes), [self = shared_from_this()](beast::error_code ec, size_t n) {
          if (ec || self->m_scanner.feed(std::span<const uint8_t>(self->m_peer_bytes.data(), n))) return self->end();
          self->watch_peer();
        });
  }

  void send_newest() {
    while (!m_ended) {
      const auto change = m_subscription->poll();
      if (change == FrameSubscription::Change::closed) return end();
      if (change == FrameSubscription::Change::none) return;
      FrameBuffer frame = m_subscription->take_newest();
      if (!frame || frame->empty()) continue;
      m_sending = true;
      // The frame goes out in one gathered write straight to the socket, as large as the kernel
      // takes each time: the stream's own write moves 64 KB per call through the event loop, which
      // costs more than the copy itself for a 1080p picture. Nothing else writes after the upgrade.
      m_header_size = binary_frame_header(frame->size(), m_header);
      const std::array<net::const_buffer, 2> pieces{net::buffer(m_header.data(), m_header_size), net::buffer(*frame)};
      net::async_write(socket(), pieces, WholeWrites{},
                       [self = shared_from_this(), frame](beast::error_code ec, size_t) {
                         self->m_sending = false;
                         if (ec) return self->end();
                         self->send_newest();
                       });
      return;
    }
  }

  void reject(const std::string& why) {
    MLOG_DEBUG(kLogTarget, "preview handshake rejected: {}", why);
    end();
  }

  tcp::socket& socket() { return m_ws ? beast::get_lowest_layer(*m_ws).socket() : m_stream.socket(); }

  void end() {
    if (m_ended) return;
    m_ended = true;
    leave_pending();
    beast::error_code ignored;
    socket().close(ignored);
    m_subscription.reset();
  }

  PreviewServer::Impl& m_server;
  beast::tcp_stream m_stream;
  Clock::time_point m_deadline;
  std::optional<websocket::stream<beast::tcp_stream>> m_ws;
  beast::flat_buffer m_buffer;
  std::optional<http::request_parser<http::empty_body>> m_parser;
  std::optional<FrameSubscription> m_subscription;
  std::array<uint8_t, 4096> m_peer_bytes{};
  PeerFrameScanner m_scanner;
  std::array<uint8_t, 10> m_header{};
  size_t m_header_size = 0;
  bool m_pending = true;  // before the request was read (or given up)
  bool m_page = false;    // holds a page slot
  bool m_upgraded = false;
  bool m_sending = false;
  bool m_ended = false;
};

}  // namespace

PreviewServer::Impl::~Impl() {
  work.reset();
  if (io) io->stop();
  for (auto& thread : threads) thread.join();
  // Pending handlers and the streams they hold go before the counters they touch.
  backoff_timer.reset();
  acceptor.reset();
  io.reset();
}

void PreviewServer::Impl::accept_next() {
  acceptor->async_accept(net::make_strand(*io),
                         [this](beast::error_code ec, tcp::socket socket) { on_accept(ec, std::move(socket)); });
}

void PreviewServer::Impl::on_accept(const beast::error_code& ec, tcp::socket socket) {
  if (ec == net::error::operation_aborted && !acceptor->is_open()) return;
  if (ec) return accept_failed(ec);
  failures_in_a_row = 0;
  serve(std::move(socket));
  accept_next();
}

bool PreviewServer::Impl::take_page() {
  uint32_t taken = pages.load(std::memory_order_acquire);
  do {
    if (taken >= options.max_connections) return false;
  } while (!pages.compare_exchange_weak(taken, taken + 1, std::memory_order_acq_rel));
  return true;
}

void PreviewServer::Impl::leave_pending(const ClientStream* stream) {
  std::lock_guard lock(pending_mutex);
  auto it = std::find_if(pending.begin(), pending.end(), [&](const auto& entry) { return entry.first == stream; });
  if (it != pending.end()) pending.erase(it);
}

void PreviewServer::Impl::accept_failed(const beast::error_code& ec) {
  failures.fetch_add(1, std::memory_order_relaxed);
  ++failures_in_a_row;
  // A lasting failure (descriptors used up) is logged at most once a second and retried after a
  // growing pause, never in a busy loop.
  const auto now = Clock::now();
  if (!last_failure_log || now - *last_failure_log >= std::chrono::seconds(1)) {
    last_failure_log = now;
    MLOG_WARN(kLogTarget, "preview accept failed: {}", ec.message());
  }
  backoff_timer->expires_after(
      accept_backoff(failures_in_a_row, options.accept_backoff_min, options.accept_backoff_max));
  backoff_timer->async_wait([this](beast::error_code wait_ec) {
    if (!wait_ec) accept_next();
  });
}

void PreviewServer::Impl::serve(tcp::socket socket) {
  open.fetch_add(1, std::memory_order_acq_rel);
  auto stream = std::make_shared<ClientStream>(std::move(socket), *this);
  auto executor = stream->executor();
  std::weak_ptr<ClientStream> weak = stream;
  FrameSubscription subscription = loop_slot.subscribe([weak, executor] {
    net::post(executor, [weak] {
      if (auto live = weak.lock()) live->wake();
    });
  });
  net::dispatch(executor,
                [stream, subscription = std::move(subscription)]() mutable { stream->start(std::move(subscription)); });
  // The newest connection always gets in: a full pending pool gives up its oldest one.
  std::shared_ptr<ClientStream> oldest;
  {
    std::lock_guard lock(pending_mutex);
    pending.emplace_back(stream.get(), stream);
    if (pending.size() > std::max(1u, options.max_pending)) {
      oldest = pending.front().second.lock();
      pending.erase(pending.begin());
    }
  }
  if (oldest) net::post(oldest->executor(), [oldest] { oldest->evict(); });
}

mirel_platform::Result<PreviewServer> PreviewServer::start(ServerOptions options) {
  auto impl = std::make_shared<Impl>(FramePublisher::new_slot());
  impl->options = std::move(options);
  impl->io = std::make_unique<net::io_context>(static_cast<int>(std::max(1u, impl->options.io_threads)));
  impl->acceptor = std::make_unique<tcp::acceptor>(*impl->io);
  impl->backoff_timer = std::make_unique<net::steady_timer>(*impl->io);

  beast::error_code ec;
  const tcp::endpoint loopback(net::ip::make_address_v4("127.0.0.1"), 0);
  impl->acceptor->open(loopback.protocol(), ec);
  if (!ec) impl->acceptor->bind(loopback, ec);
  if (!ec) impl->acceptor->listen(net::socket_base::max_listen_connections, ec);
  if (ec) return mirel_platform::fail_text(error_text(ec));
  const tcp::endpoint local = impl->acceptor->local_endpoint(ec);
  if (ec) return mirel_platform::fail_text(error_text(ec));
  impl->port = local.port();

  auto token = new_auth_token();
  if (!token) mirel_platform::panic("OS RNG unavailable for preview auth token: " + token.error());
  impl->token = std::move(*token);
  impl->expected_path = "/ws/" + impl->token;

  impl->work.emplace(impl->io->get_executor());
  impl->accept_next();
  for (unsigned i = 0; i < std::max(1u, impl->options.io_threads); ++i) {
    auto thread = TRY(mirel_platform::spawn_thread("preview io", [io = impl->io.get()] { io->run(); }));
    impl->threads.push_back(std::move(thread));
  }
  return PreviewServer(std::move(impl));
}

const std::string& PreviewServer::token() const { return m_impl->token; }
const FramePublisher& PreviewServer::slot() const { return m_impl->slot; }
uint16_t PreviewServer::port() const { return m_impl->port; }
uint32_t PreviewServer::open_connections() const { return m_impl->open.load(std::memory_order_acquire); }
uint32_t PreviewServer::pending_connections() const {
  std::lock_guard lock(m_impl->pending_mutex);
  return static_cast<uint32_t>(m_impl->pending.size());
}
uint64_t PreviewServer::accept_failures() const { return m_impl->failures.load(std::memory_order_relaxed); }

}  // namespace mirel_preview
