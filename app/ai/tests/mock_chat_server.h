#pragma once
// A loopback server of the chat-completions protocol for tests: it records every request and
// answers each from a handler. One thread per connection, one answer per connection.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarno_lib::ai::testing {

struct Request {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // The first header of that name (any case), its value trimmed; empty when absent.
  std::string header(std::string_view name) const;
};

struct Answer {
  int status = 200;
  std::string body;
  std::string location;
  // Wait this long before the status line.
  int delay_ms = 0;
  // Send the headers and half the body, then wait until the server stops.
  bool stall_body = false;
};

// A 200 answer whose first choice's message holds `content`.
Answer chat_reply(std::string_view content);

class MockChatServer {
 public:
  using Handler = std::function<Answer(const Request&)>;
  explicit MockChatServer(Handler handler);
  ~MockChatServer();
  MockChatServer(const MockChatServer&) = delete;
  MockChatServer& operator=(const MockChatServer&) = delete;

  // "http://127.0.0.1:PORT"
  std::string base_url() const;
  uint16_t port() const;
  std::vector<Request> requests() const;

  struct State;

 private:
  std::unique_ptr<State> m_state;
};

}  // namespace tarno_lib::ai::testing
