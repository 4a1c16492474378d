#pragma once
// A call with a recording answer channel, on the fake application.

#include <optional>

#include "../../lib/tests/fake_app.h"
#include "mirel_desktop/invoke.h"
#include "tarno_lib/engine.h"

namespace tarno_lib::commands::testing {

struct Answered {
  std::optional<mirel_desktop::Answer> answer;
  bool is_error() const { return answer && std::holds_alternative<mirel_desktop::ErrorText>(*answer); }
  std::string error() const { return is_error() ? std::get<mirel_desktop::ErrorText>(*answer).text : "<no error>"; }
  nlohmann::json value() const {
    return answer && std::holds_alternative<nlohmann::json>(*answer) ? std::get<nlohmann::json>(*answer)
                                                                     : nlohmann::json("<no value>");
  }
};

inline mirel_desktop::Invoke make_call(tarno_lib::testing::FakeApp& app, std::string command, nlohmann::json args,
                                       std::shared_ptr<Answered> into) {
  mirel_desktop::Invoke call;
  call.command = std::move(command);
  call.args = std::move(args);
  call.window_label = "main";
  call.app = &app;
  call.resolver = mirel_desktop::Resolver([into](mirel_desktop::Answer a) { into->answer = std::move(a); });
  return call;
}

}  // namespace tarno_lib::commands::testing
