#pragma once
// The answer channel of one page call: answers the page exactly once with a JSON value, raw bytes
// or an error text. Later answers are ignored. Safe to answer from any thread; the layer delivers
// the answer on the UI thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace mirel_desktop {

struct ErrorText {
  std::string text;
};

using Answer = std::variant<nlohmann::json, std::vector<uint8_t>, ErrorText>;

class Resolver {
 public:
  using Sink = std::function<void(Answer)>;

  Resolver() = default;
  explicit Resolver(Sink sink) : m_state(std::make_shared<State>(std::move(sink))) {}

  void resolve(nlohmann::json value) { answer(std::move(value)); }
  void resolve_bytes(std::vector<uint8_t> bytes) { answer(std::move(bytes)); }
  void reject(std::string text) { answer(ErrorText{std::move(text)}); }
  void answer(Answer answer) const {
    if (m_state && !m_state->answered.exchange(true) && m_state->sink) m_state->sink(std::move(answer));
  }
  bool answered() const { return m_state && m_state->answered.load(); }

 private:
  struct State {
    explicit State(Sink s) : sink(std::move(s)) {}
    Sink sink;
    std::atomic<bool> answered{false};
  };
  std::shared_ptr<State> m_state;
};

}  // namespace mirel_desktop
