#include "mirel_captions_testing/https_server.h"
#include "mirel_platform/try.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include <fmt/format.h>

namespace mirel_captions_testing {

using mirel_platform::fail;

struct HttpsServer::State {
  int listener = -1;
  uint16_t port = 0;
  std::filesystem::path ca_file;
  SSL_CTX* tls = nullptr;
  std::atomic<bool> stopping{false};
  std::thread acceptor;
  mutable std::mutex lock;
  std::condition_variable changed;
  std::map<std::string, Answer> answers;
  std::map<std::string, int> counts;
  std::map<std::string, int> stalled;
  bool released = false;
  std::vector<std::thread> connections;

  void serve(int fd);
  void run();
};

namespace {

mirel_platform::Status make_certificate(const std::filesystem::path& folder, SSL_CTX* tls,
                                        std::filesystem::path& ca_file) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  if (!key) return fail("key generation failed");
  X509* cert = X509_new();
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  X509_set_issuer_name(cert, name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"},
                            std::pair{NID_basic_constraints, "critical,CA:TRUE"},
                            std::pair{NID_key_usage, "critical,digitalSignature,keyCertSign"}}) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
  }
  X509_sign(cert, key, EVP_sha256());
  ca_file = folder / "test-ca.pem";
  std::FILE* out = std::fopen(ca_file.c_str(), "w");
  if (!out) return fail("create {}", ca_file.string());
  PEM_write_X509(out, cert);
  std::fclose(out);
  const bool ok = SSL_CTX_use_certificate(tls, cert) == 1 && SSL_CTX_use_PrivateKey(tls, key) == 1;
  X509_free(cert);
  EVP_PKEY_free(key);
  if (!ok) return fail("certificate not accepted");
  return {};
}

const char* reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 302:
      return "Found";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

bool send_all(SSL* ssl, const char* data, size_t size) {
  while (size > 0) {
    const int n = SSL_write(ssl, data, static_cast<int>(size));
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

void HttpsServer::State::serve(int fd) {
  SSL* ssl = SSL_new(tls);
  SSL_set_fd(ssl, fd);
  std::string head;
  if (SSL_accept(ssl) == 1) {
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
      const int n = SSL_read(ssl, buffer, sizeof buffer);
      if (n <= 0) break;
      head.append(buffer, static_cast<size_t>(n));
    }
  }
  const size_t first_space = head.find(' ');
  const size_t second_space = head.find(' ', first_space + 1);
  if (first_space != std::string::npos && second_space != std::string::npos) {
    const std::string path = head.substr(first_space + 1, second_space - first_space - 1);
    Answer answer{404, "not found"};
    {
      std::lock_guard guard(lock);
      ++counts[path];
      if (auto it = answers.find(path); it != answers.end()) answer = it->second;
    }
    std::string reply = fmt::format("HTTP/1.1 {} {}\r\nContent-Length: {}\r\nConnection: close\r\n", answer.status,
                                    reason(answer.status), answer.body.size());
    if (!answer.location.empty()) reply += "Location: " + answer.location + "\r\n";
    reply += "\r\n";
    bool ok = send_all(ssl, reply.data(), reply.size());
    for (size_t sent = 0; ok && sent < answer.body.size();) {
      if (answer.stall_after && sent >= *answer.stall_after) {
        std::unique_lock guard(lock);
        ++stalled[path];
        changed.notify_all();
        changed.wait(guard, [&] { return released || stopping.load(); });
        answer.stall_after.reset();
        if (stopping.load()) break;
      }
      size_t size = std::min(answer.piece, answer.body.size() - sent);
      if (answer.stall_after) size = std::min(size, *answer.stall_after - sent);
      ok = send_all(ssl, answer.body.data() + sent, size);
      sent += size;
    }
    SSL_shutdown(ssl);
  }
  SSL_free(ssl);
  ::close(fd);
}

void HttpsServer::State::run() {
  while (!stopping.load()) {
    pollfd p{listener, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    const int fd = ::accept(listener, nullptr, nullptr);
    if (fd < 0) continue;
    std::lock_guard guard(lock);
    connections.emplace_back([this, fd] { serve(fd); });
  }
}

mirel_platform::Result<std::unique_ptr<HttpsServer>> HttpsServer::start(const std::filesystem::path& folder) {
  // A client that hangs up mid-body must fail the write, not end the test process.
  std::signal(SIGPIPE, SIG_IGN);
  auto state = std::make_unique<State>();
  state->tls = SSL_CTX_new(TLS_server_method());
  if (!state->tls) return fail("TLS context failed");
  TRY(make_certificate(folder, state->tls, state->ca_file));
  state->listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(state->listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(state->listener, 16) != 0 ||
      ::getsockname(state->listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return fail("listen failed");
  }
  state->port = ntohs(address.sin_port);
  State* raw = state.get();
  state->acceptor = std::thread([raw] { raw->run(); });
  return std::unique_ptr<HttpsServer>(new HttpsServer(std::move(state)));
}

HttpsServer::HttpsServer(std::unique_ptr<State> state) : m_state(std::move(state)) {}

HttpsServer::~HttpsServer() {
  {
    std::lock_guard guard(m_state->lock);
    m_state->stopping = true;
    m_state->changed.notify_all();
  }
  m_state->acceptor.join();
  std::vector<std::thread> connections;
  {
    std::lock_guard guard(m_state->lock);
    connections.swap(m_state->connections);
  }
  for (std::thread& t : connections) t.join();
  ::close(m_state->listener);
  SSL_CTX_free(m_state->tls);
}

std::string HttpsServer::base_url() const { return fmt::format("https://127.0.0.1:{}", m_state->port); }

const std::filesystem::path& HttpsServer::ca_file() const { return m_state->ca_file; }

void HttpsServer::answer(const std::string& path, Answer answer) {
  std::lock_guard guard(m_state->lock);
  m_state->answers[path] = std::move(answer);
}

void HttpsServer::release() {
  std::lock_guard guard(m_state->lock);
  m_state->released = true;
  m_state->changed.notify_all();
}

int HttpsServer::requests(const std::string& path) const {
  std::lock_guard guard(m_state->lock);
  auto it = m_state->counts.find(path);
  return it == m_state->counts.end() ? 0 : it->second;
}

bool HttpsServer::wait_stalled(const std::string& path, int timeout_ms) {
  std::unique_lock guard(m_state->lock);
  return m_state->changed.wait_for(guard, std::chrono::milliseconds(timeout_ms),
                                   [&] { return m_state->stalled[path] > 0; });
}

}  // namespace mirel_captions_testing
