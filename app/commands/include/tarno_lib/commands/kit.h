#pragma once
// The command kit: what every command wrapper is made of. It sits below the features, so a
// feature's module never depends on the wrappers.
//
// How a feature adds its commands:
//   1. Each command has a row in the index (src/command_table.cpp: all 125 names, each with where it
//      runs) and its wrapper in its group's file, src/<group>_commands.cpp. The group's table, at the
//      end of that file, is the one place a wrapper is registered; `groups.h` declares each group's
//      table and the index gathers them.
//   2. A command that reads its arguments (managed states and the application among them), passes
//      the Engine guard and answers one operation is a row of its group's table (rows.h), and so is
//      one that reads and answers without the engine:
//        {"set_capture_fps", edit<engine::set_capture_fps, arg::integer<"fps">>},
//        {"get_pref", without_engine<get_pref, arg::text<"key">>},
//      A command with a flow of its own (work between its reads and the guard, a guard it only looks
//      at, work after its answer) is a wrapper in the group's file, registered by name in the same
//      table:
//        void finish_recording(Invoke&& call) {
//          Reader in(call);
//          auto engine = in.engine();           // states and arguments in the reading order;
//          auto pressed_at = in.optional_number("pressedAt");  // after a failure later reads do nothing
//          ...
//          auto core = in.guard(engine);        // answers the first failure or the Engine guard's text
//          if (!core) return;
//          ...                                  // the operations, then one answer
//        }
//      A command without the engine ends its reads with `if (in.answer_failure()) return;`.
//   3. The operation lives in the feature's module (app/session, app/edits, app/export, ...), over
//      the EngineCore, never in the wrapper; the wrapper only reads, guards, calls and answers.
//   4. Sync commands run on the UI thread and must stay short; async ones run as tasks on the
//      application's runtime; blocking ones run on its job pool (the index says which). Long work
//      inside an async command goes to the job pool (`on_job_pool(std::move(call), work)` in rows.h),
//      answering from the job.
// The command table test checks that every name of the index has exactly one wrapper.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "mirel_desktop/app_handle.h"
#include "mirel_desktop/args.h"
#include "mirel_desktop/invoke.h"
#include "mirel_platform/result.h"
#include "mirel_project/media.h"
#include "tarno_lib/engine.h"
#include "tarno_lib/runtime.h"

namespace tarno_lib::commands {

using mirel_desktop::Invoke;

enum class Runs {
  Sync,      // on the UI thread that delivered the call
  Async,     // as a task on the application's runtime
  Blocking,  // on the runtime's job pool
};

using CommandBody = void (*)(Invoke&& call);

// A row of the dispatcher's table.
struct CommandEntry {
  std::string_view name;
  Runs runs;
  CommandBody body;
};

// A wrapper as its group registers it.
struct GroupEntry {
  std::string_view name;
  CommandBody body;
};

// "state not managed for field `KEY` on command `NAME`. You must call `.manage()` before using this command"
std::string state_not_managed_text(std::string_view key, std::string_view command);

// Reads a call's managed states and arguments in the command's reading order. The first failure
// is kept; every later read does nothing and gives an empty value.
class Reader {
 public:
  explicit Reader(Invoke& call) : m_call(call) {}

  template <class T>
  std::shared_ptr<T> state(std::string_view key) {
    if (failed()) return nullptr;
    std::shared_ptr<T> found = m_call.app ? m_call.app->state().get<T>() : nullptr;
    if (!found) m_error = state_not_managed_text(key, m_call.command);
    return found;
  }
  std::shared_ptr<Engine> engine() { return state<Engine>("engine"); }

  std::string text(std::string_view key) { return read(key, mirel_desktop::value::text); }
  std::optional<std::string> optional_text(std::string_view key) {
    return read_optional(key, mirel_desktop::value::text);
  }
  bool flag(std::string_view key) { return read(key, mirel_desktop::value::flag); }
  std::optional<bool> optional_flag(std::string_view key) { return read_optional(key, mirel_desktop::value::flag); }
  // Numbers are finite (NaN and infinity are refused), so a saved project always loads again.
  double number(std::string_view key) { return read(key, mirel_desktop::value::number); }
  std::optional<double> optional_number(std::string_view key) {
    return read_optional(key, mirel_desktop::value::number);
  }
  float single(std::string_view key) { return read(key, mirel_desktop::value::single); }
  std::optional<float> optional_single(std::string_view key) {
    return read_optional(key, mirel_desktop::value::single);
  }
  uint32_t integer(std::string_view key) { return read(key, mirel_desktop::value::integer); }
  std::optional<uint32_t> optional_integer(std::string_view key) {
    return read_optional(key, mirel_desktop::value::integer);
  }
  uint8_t small_integer(std::string_view key) { return read(key, mirel_desktop::value::small_integer); }
  size_t index(std::string_view key) { return read(key, mirel_desktop::value::index); }
  std::vector<std::pair<double, double>> points(std::string_view key) {
    return read(key, mirel_desktop::value::points);
  }
  // "mic" or "system", or an object whose only key is one of them with the value null.
  mirel_project::AudioSource source(std::string_view key);

  // A record, a name of an enumeration or any other value, read by the value's own reader.
  template <class T>
  T value(std::string_view key, mirel_desktop::ValueReader<T> reader) {
    return read(key, reader);
  }
  template <class T>
  std::optional<T> optional_value(std::string_view key, mirel_desktop::ValueReader<T> reader) {
    return read_optional(key, reader);
  }

  // The name of the command being read.
  std::string_view command() const { return m_call.command; }
  // The application that delivered the call; null only for a call made without one.
  mirel_desktop::AppHandle* app() const { return m_call.app; }
  bool failed() const { return m_error.has_value(); }
  const std::string& error() const { return *m_error; }
  // Refuses the call with `text` unless an earlier read failed (the first failure wins).
  void refuse(std::string text) {
    if (!failed()) m_error = std::move(text);
  }

  // Answers the first failure; true when there was one.
  bool answer_failure();
  // After the reads: answers the first failure, or passes the Engine guard and answers its text.
  // The EngineCore when the operation may run.
  std::shared_ptr<EngineCore> guard(const std::shared_ptr<Engine>& engine);

 private:
  template <class T>
  T read(std::string_view key, mirel_desktop::ValueReader<T> reader) {
    if (failed()) return T{};
    auto got = mirel_desktop::read_argument(m_call, key, reader);
    if (!got) {
      m_error = std::move(got.error());
      return T{};
    }
    return std::move(*got);
  }
  template <class T>
  std::optional<T> read_optional(std::string_view key, mirel_desktop::ValueReader<T> reader) {
    if (failed()) return std::nullopt;
    auto got = mirel_desktop::read_optional_argument(m_call, key, reader);
    if (!got) {
      m_error = std::move(got.error());
      return std::nullopt;
    }
    return std::move(*got);
  }

  Invoke& m_call;
  std::optional<std::string> m_error;
};

// The Engine guard: "engine-starting", "engine failed to start: " + the start error, or the EngineCore.
mirel_platform::Result<std::shared_ptr<EngineCore>> engine_guard(const Engine& engine);
// The guard of a command that fetches the Engine inside its work (no `engine` argument).
mirel_platform::Result<std::shared_ptr<EngineCore>> engine_guard(const Invoke& call);

// Runs a blocking job's work; when it ends with a fatal failure instead of answering, the call is
// answered `prefix` + the failure's text ("camera: ...").
void run_job(Invoke& call, std::string_view prefix, const std::function<void()>& work);

// The application's runtime; null only on an application that never ran its set-up.
std::shared_ptr<Runtime> runtime_of(const Invoke& call);

// The failure of a file the user chose to write, as the page words it: "#file-not-saved" and the
// JSON object {"cause", "path"} when the system error it carries is one the user can act on
// (mirel_platform::write_cause), else the text unchanged.
std::string save_failure_text(const std::filesystem::path& path, const std::string& error);
template <class T>
mirel_platform::Result<T> as_save(const std::filesystem::path& path, mirel_platform::Result<T> result) {
  if (!result) return std::unexpected(save_failure_text(path, result.error()));
  return result;
}

// One answer from an operation's result: null for a Status, the value as JSON (keys in the order
// written), a serialised view as it stands, or raw bytes; the error text unchanged.
void answer(Invoke& call, const mirel_platform::Status& status);
void answer(Invoke& call, const mirel_platform::Result<mirel_desktop::JsonText>& text);
void answer(Invoke& call, const mirel_platform::Result<std::vector<uint8_t>>& bytes);
template <class T>
void answer(Invoke& call, const mirel_platform::Result<T>& result) {
  if (result) {
    call.resolver.resolve(nlohmann::ordered_json(*result));
  } else {
    call.resolver.reject(result.error());
  }
}

}  // namespace tarno_lib::commands
