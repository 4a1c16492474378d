#include "tarno_lib/commands/kit.h"

#include "mirel_platform/json.h"
#include "mirel_platform/thread.h"
#include "mirel_platform/write_cause.h"

namespace tarno_lib::commands {

using mirel_platform::Result;

std::string state_not_managed_text(std::string_view key, std::string_view command) {
  return fmt::format(
      "state not managed for field `{}` on command `{}`. You must call `.manage()` before using this command", key,
      command);
}

namespace {

Result<mirel_project::AudioSource> source_value(const nlohmann::json& v) {
  // The name, or the single-key form {"mic": null}.
  std::string name;
  if (v.is_string()) {
    name = v.get<std::string>();
  } else if (v.is_object() && v.size() == 1 && v.begin().value().is_null()) {
    name = v.begin().key();
  } else {
    return mirel_platform::fail_text(mirel_platform::json::invalid_type(v, "enum AudioSource"));
  }
  if (name == "mic") return mirel_project::AudioSource::mic;
  if (name == "system") return mirel_project::AudioSource::system;
  return mirel_platform::fail("unknown variant `{}`, expected `mic` or `system`", name);
}

}  // namespace

mirel_project::AudioSource Reader::source(std::string_view key) { return read(key, source_value); }

bool Reader::answer_failure() {
  if (!failed()) return false;
  m_call.resolver.reject(*m_error);
  return true;
}

std::shared_ptr<EngineCore> Reader::guard(const std::shared_ptr<Engine>& engine) {
  if (answer_failure()) return nullptr;
  auto core = engine_guard(*engine);
  if (!core) {
    m_call.resolver.reject(core.error());
    return nullptr;
  }
  return *core;
}

Result<std::shared_ptr<EngineCore>> engine_guard(const Engine& engine) { return engine.ready(); }

Result<std::shared_ptr<EngineCore>> engine_guard(const Invoke& call) {
  auto engine = call.app ? call.app->state().get<Engine>() : nullptr;
  if (!engine) return mirel_platform::fail_text(state_not_managed_text("engine", call.command));
  return engine->ready();
}

void run_job(Invoke& call, std::string_view prefix, const std::function<void()>& work) {
  std::string failure = "the job ended abnormally";
  bool ok = mirel_platform::run_reporting_panics([&] {
    try {
      work();
    } catch (const std::exception& error) {
      failure = error.what();
      throw;
    }
  });
  if (!ok) call.resolver.reject(fmt::format("{}{}", prefix, failure));
}

std::shared_ptr<Runtime> runtime_of(const Invoke& call) {
  return call.app ? call.app->state().get<Runtime>() : nullptr;
}

std::string save_failure_text(const std::filesystem::path& path, const std::string& error) {
  const std::optional<mirel_platform::WriteCause> cause = mirel_platform::write_cause(path, error);
  if (!cause) return error;
  const nlohmann::ordered_json details = {{"cause", mirel_platform::write_cause_name(*cause)}, {"path", path.string()}};
  return "#file-not-saved " + details.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void answer(Invoke& call, const mirel_platform::Status& status) {
  if (status) {
    call.resolver.resolve(nullptr);
  } else {
    call.resolver.reject(status.error());
  }
}

void answer(Invoke& call, const Result<mirel_desktop::JsonText>& text) {
  if (text) {
    call.resolver.resolve_text(text->text);
  } else {
    call.resolver.reject(text.error());
  }
}

void answer(Invoke& call, const Result<std::vector<uint8_t>>& bytes) {
  if (bytes) {
    call.resolver.resolve_bytes(*bytes);
  } else {
    call.resolver.reject(bytes.error());
  }
}

}  // namespace tarno_lib::commands
