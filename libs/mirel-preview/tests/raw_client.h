#pragma once
// A blocking loopback client for the server tests: raw requests, the reply bytes, and the server's
// WebSocket frames, every read bounded by a time limit so a fault fails instead of hanging.

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mirel_preview::testing {

inline constexpr const char* kKey = "dGhlIHNhbXBsZSBub25jZQ==";

inline std::string upgrade_text(const std::string& path, const std::string& extra = "") {
  return "GET " + path +
         " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
         "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: " +
         std::string(kKey) + "\r\n" + extra + "\r\n";
}

class RawClient {
 public:
  // A socket, not yet connected.
  RawClient() { m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }
  explicit RawClient(uint16_t port, int receive_buffer = 0) : RawClient() {
    if (receive_buffer > 0) ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    connect(port);
  }
  bool connect(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    return m_connected;
  }
  ~RawClient() {
    if (m_fd >= 0) ::close(m_fd);
  }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool connected() const { return m_connected; }

  // The server has closed the connection (checked without waiting).
  bool peer_closed() const {
    char byte;
    const ssize_t n = ::recv(m_fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
  }
  int fd() const { return m_fd; }

  bool send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }

  // Reads until the server closes or the limit runs out; `closed` says which.
  struct Read {
    std::string bytes;
    bool closed = false;
  };
  Read read_until_close(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    Read read;
    const auto until = std::chrono::steady_clock::now() + limit;
    char buffer[65536];
    for (;;) {
      const int left = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count());
      if (left <= 0) return read;
      pollfd p{m_fd, POLLIN, 0};
      if (::poll(&p, 1, left) <= 0) return read;
      const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
      if (n <= 0) {
        read.closed = true;
        return read;
      }
      read.bytes.append(buffer, static_cast<size_t>(n));
    }
  }

  // Exactly n bytes, or none when the connection ends or the limit runs out first.
  std::optional<std::string> read_exact(size_t n, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::string out;
    const auto until = std::chrono::steady_clock::now() + limit;
    while (out.size() < n) {
      const int left = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count());
      if (left <= 0) return std::nullopt;
      pollfd p{m_fd, POLLIN, 0};
      if (::poll(&p, 1, left) <= 0) return std::nullopt;
      std::string chunk(n - out.size(), '\0');
      const ssize_t got = ::recv(m_fd, chunk.data(), chunk.size(), 0);
      if (got <= 0) return std::nullopt;
      out.append(chunk.data(), static_cast<size_t>(got));
    }
    return out;
  }

  // The reply head up to and including the empty line.
  std::optional<std::string> read_head(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::string head;
    while (head.size() < 4 || head.compare(head.size() - 4, 4, "\r\n\r\n") != 0) {
      auto byte = read_exact(1, limit);
      if (!byte) return std::nullopt;
      head += *byte;
    }
    return head;
  }

  // Sends an upgrade for path and reads the reply head; true on 101.
  bool upgrade(const std::string& path, const std::string& extra = "") {
    if (!send(upgrade_text(path, extra))) return false;
    auto head = read_head();
    return head && head->starts_with("HTTP/1.1 101 ");
  }

  struct Frame {
    uint8_t first = 0;  // FIN, reserved bits and opcode
    bool masked = false;
    std::vector<uint8_t> payload;
  };
  std::optional<Frame> read_frame(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    auto head = read_exact(2, limit);
    if (!head) return std::nullopt;
    Frame frame;
    frame.first = static_cast<uint8_t>((*head)[0]);
    frame.masked = ((*head)[1] & 0x80) != 0;
    uint64_t length = static_cast<uint8_t>((*head)[1]) & 0x7F;
    if (length >= 126) {
      auto ext = read_exact(length == 126 ? 2 : 8, limit);
      if (!ext) return std::nullopt;
      length = 0;
      for (char c : *ext) length = (length << 8) | static_cast<uint8_t>(c);
    }
    auto payload = read_exact(static_cast<size_t>(length), limit);
    if (!payload) return std::nullopt;
    frame.payload.assign(payload->begin(), payload->end());
    return frame;
  }

  // A masked client frame (the server must skip it).
  bool send_frame(uint8_t opcode, const std::string& payload) {
    std::string f;
    f += static_cast<char>(0x80 | opcode);
    f += static_cast<char>(0x80 | payload.size());
    f += std::string("\x01\x02\x03\x04", 4);
    for (size_t i = 0; i < payload.size(); ++i) f += static_cast<char>(payload[i] ^ "\x01\x02\x03\x04"[i % 4]);
    return send(f);
  }

 private:
  int m_fd = -1;
  bool m_connected = false;
};

}  // namespace mirel_preview::testing
