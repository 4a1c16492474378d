#pragma once
// Calls with a recording answer channel, on the fake application with a runtime without threads.

#include <optional>

#include "../../lib/tests/fake_app.h"
#include "mirel_desktop/invoke.h"
#include "tarno_lib/commands/dispatcher.h"
#include "tarno_lib/engine.h"
#include "tarno_lib/runtime.h"

namespace tarno_lib::commands::testing {

struct Answered {
  std::optional<mirel_desktop::Answer> answer;
  bool is_error() const { return answer && std::holds_alternative<mirel_desktop::ErrorText>(*answer); }
  std::string error() const { return is_error() ? std::get<mirel_desktop::ErrorText>(*answer).text : "<no error>"; }
  // The answer's JSON text as the page receives it.
  std::string text() const {
    if (!answer) return "<no answer>";
    if (const auto* json = std::get_if<nlohmann::ordered_json>(&*answer)) return json->dump();
    if (const auto* serialised = std::get_if<mirel_desktop::JsonText>(&*answer)) return serialised->text;
    return "<not JSON>";
  }
  nlohmann::json value() const {
    auto parsed = nlohmann::json::parse(text(), nullptr, false);
    return parsed.is_discarded() ? nlohmann::json("<no value>") : parsed;
  }
  std::vector<uint8_t> bytes() const {
    const auto* b = answer ? std::get_if<std::vector<uint8_t>>(&*answer) : nullptr;
    return b ? *b : std::vector<uint8_t>{};
  }
};

inline mirel_desktop::Invoke make_call(tarno_lib::testing::FakeApp& app, std::string command, nlohmann::json args,
                                       std::shared_ptr<Answered> into) {
  mirel_desktop::Invoke call;
  call.command = std::move(command);
  call.args = std::move(args);
  call.window_label = "main";
  call.app = &app;
  call.resolver = mirel_desktop::Resolver([into](mirel_desktop::Answer a) {
    if (into) into->answer = std::move(a);
  });
  return call;
}

// An application with the Engine slot and a runtime whose work runs when the test says.
struct CommandApp {
  tarno_lib::testing::FakeApp app;
  std::shared_ptr<Engine> engine = std::make_shared<Engine>();
  std::shared_ptr<Runtime> runtime = Runtime::create({.task_workers = 0, .job_workers = 0});

  CommandApp() {
    app.state().manage(engine);
    app.state().manage(runtime);
  }
  // Dispatches the call on the UI thread, as the page's calls arrive, and runs the work it spawned on
  // the test's thread, as a worker of the runtime would.
  Answered call(const std::string& name, nlohmann::json args) {
    auto answered = std::make_shared<Answered>();
    bool taken = app.on_ui([&] { return dispatch_command(make_call(app, name, std::move(args), answered)); });
    if (!taken) return Answered{};
    runtime->run_pending();
    app.drain();
    return *answered;
  }
};

}  // namespace tarno_lib::commands::testing
