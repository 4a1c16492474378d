#include "mock_chat_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace tarno_lib::ai::testing {

std::string Request::header(std::string_view name) const {
  const auto lower = [](std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  };
  for (const auto& [key, value] : headers) {
    if (lower(key) != lower(name)) continue;
    const size_t first = value.find_first_not_of(" \t");
    const size_t last = value.find_last_not_of(" \t");
    return first == std::string::npos ? std::string() : value.substr(first, last - first + 1);
  }
  return {};
}

Answer chat_reply(std::string_view content) {
  nlohmann::json body = {{"choices", {{{"message", {{"role", "assistant"}, {"content", content}}}}}}};
  return Answer{.body = body.dump()};
}

struct MockChatServer::State {
  Handler handler;
  int listener = -1;
  uint16_t port = 0;
  std::thread acceptor;
  mutable std::mutex mutex;
  std::condition_variable stopped;
  bool stopping = false;
  std::vector<Request> requests;
  std::vector<std::thread> connections;

  void send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) return;
      bytes.remove_prefix(static_cast<size_t>(sent));
    }
  }

  // Waits until the server stops or the time has passed; true when it stopped.
  bool wait_stop(std::chrono::milliseconds time) {
    std::unique_lock lock(mutex);
    return stopped.wait_for(lock, time, [&] { return stopping; });
  }

  void serve(int fd) {
    std::string data;
    char buffer[4096];
    size_t header_end = std::string::npos;
    while ((header_end = data.find("\r\n\r\n")) == std::string::npos) {
      const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
      if (got <= 0) return;
      data.append(buffer, static_cast<size_t>(got));
    }
    Request request;
    std::string_view head(data.data(), header_end);
    size_t line_end = head.find("\r\n");
    std::string_view request_line = head.substr(0, line_end);
    request.method = std::string(request_line.substr(0, request_line.find(' ')));
    request.target = std::string(
        request_line.substr(request.method.size() + 1, request_line.rfind(' ') - request.method.size() - 1));
    while (line_end != std::string_view::npos && line_end < head.size()) {
      const size_t next = head.find("\r\n", line_end + 2);
      std::string_view line =
          head.substr(line_end + 2, (next == std::string_view::npos ? head.size() : next) - line_end - 2);
      const size_t colon = line.find(':');
      if (colon != std::string_view::npos) {
        request.headers.emplace_back(std::string(line.substr(0, colon)), std::string(line.substr(colon + 1)));
      }
      line_end = next;
    }
    const size_t content_length =
        request.header("content-length").empty() ? 0 : std::stoul(request.header("content-length"));
    request.body = data.substr(header_end + 4);
    while (request.body.size() < content_length) {
      const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
      if (got <= 0) return;
      request.body.append(buffer, static_cast<size_t>(got));
    }
    {
      std::lock_guard lock(mutex);
      requests.push_back(request);
    }
    Answer answer = handler(request);
    if (answer.delay_ms > 0 && wait_stop(std::chrono::milliseconds(answer.delay_ms))) return;
    std::string head_out = fmt::format(
        "HTTP/1.1 {} Whatever\r\nContent-Type: application/json\r\nContent-Length: {}\r\n"
        "Connection: close\r\n",
        answer.status, answer.body.size());
    if (!answer.location.empty()) head_out += "Location: " + answer.location + "\r\n";
    send_all(fd, head_out + "\r\n");
    if (answer.stall_body) {
      send_all(fd, std::string_view(answer.body).substr(0, answer.body.size() / 2));
      wait_stop(std::chrono::minutes(5));
      return;
    }
    send_all(fd, answer.body);
  }
};

MockChatServer::MockChatServer(Handler handler) : m_state(std::make_unique<State>()) {
  State& s = *m_state;
  s.handler = std::move(handler);
  s.listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (s.listener < 0 || ::bind(s.listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(s.listener, 16) != 0 || ::getsockname(s.listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("mock chat server: cannot listen");
  s.port = ntohs(address.sin_port);
  s.acceptor = std::thread([&s] {
    for (;;) {
      const int fd = ::accept4(s.listener, nullptr, nullptr, SOCK_CLOEXEC);
      std::lock_guard lock(s.mutex);
      if (s.stopping) {
        if (fd >= 0) ::close(fd);
        return;
      }
      if (fd < 0) continue;
      s.connections.emplace_back([&s, fd] {
        s.serve(fd);
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
      });
    }
  });
}

MockChatServer::~MockChatServer() {
  State& s = *m_state;
  {
    std::lock_guard lock(s.mutex);
    s.stopping = true;
  }
  s.stopped.notify_all();
  ::shutdown(s.listener, SHUT_RDWR);
  s.acceptor.join();
  ::close(s.listener);
  for (auto& t : s.connections) t.join();
}

std::string MockChatServer::base_url() const { return fmt::format("http://127.0.0.1:{}", m_state->port); }
uint16_t MockChatServer::port() const { return m_state->port; }

std::vector<Request> MockChatServer::requests() const {
  std::lock_guard lock(m_state->mutex);
  return m_state->requests;
}

}  // namespace tarno_lib::ai::testing
