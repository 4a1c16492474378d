#pragma once
// The answer channel of one page call: answers the page exactly once with a JSON value, raw bytes
// or an error text. A JSON value keeps its keys in the order they were written: an ordered tree, or
// the text of a value that a writer of ours has already serialised (sent as it stands). Later answers are ignored. Safe
// to answer from any thread; the layer delivers the answer on the UI thread.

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

// One JSON value in its serialised form, e.g. a view written by the project's writer.
struct JsonText {
  std::string text;
};

using Answer = std::variant<nlohmann::ordered_json, JsonText, std::vector<uint8_t>, ErrorText>;

// The bridge's reply text of a value or bytes answer: {"k":"j","v":VALUE} with the value as written,
// or {"k":"b","v":BASE64}. An error answer has no reply text (it travels as the error message).
std::string reply_text(const Answer& answer);

class Resolver {
 public:
  using Sink = std::function<void(Answer)>;

  Resolver() = default;
  explicit Resolver(Sink sink) : m_state(std::make_shared<State>(std::move(sink))) {}

  // A sorted tree converts to an ordered one with its keys in sorted order.
  void resolve(nlohmann::ordered_json value) { answer(std::move(value)); }
  void resolve_text(std::string json_text) { answer(JsonText{std::move(json_text)}); }
  void resolve_bytes(std::vector<uint8_t> bytes) { answer(std::move(bytes)); }
  void reject(std::string text) { answer(ErrorText{std::move(text)}); }
  void answer(Answer answer) const {
    if (m_state && !m_state->answered.exchange(true) && m_state->sink) m_state->sink(std::move(answer));
  }
  bool answered() const { return m_state && m_state->answered.load(); }
  // The error text the call is answered with when the last copy of its resolver goes away before
  // anyone answered (the work that held it failed), so that no call is left without an answer.
  // Set before the resolver is handed on.
  void answer_if_dropped(std::string text) {
    if (m_state) m_state->dropped = std::move(text);
  }

 private:
  struct State {
    explicit State(Sink s) : sink(std::move(s)) {}
    ~State() {
      if (!dropped.empty() && !answered.exchange(true) && sink) sink(ErrorText{std::move(dropped)});
    }
    Sink sink;
    std::atomic<bool> answered{false};
    std::string dropped;
  };
  std::shared_ptr<State> m_state;
};

}  // namespace mirel_desktop
