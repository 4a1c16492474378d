#pragma once
// Wrappers written as rows of a group's table. Most commands read their arguments, pass the
// Engine guard and answer one operation over the EngineCore; such a command is one row:
//   {"add_cut", edit_as<cut_list, edits::add_cut, arg::number<"start">, arg::number<"end">>},
// `edit<operation, args...>` reads the engine, then each argument in the order the row names them
// (after a failure later reads do nothing), passes the guard (answering the first failure or the
// guard's text), runs `operation(core, args...)` and answers its result; `edit_as<shape, ...>`
// answers `shape(result)` instead. An operation that returns nothing is answered null. The core
// is the EngineCore, or its shared pointer for an operation that takes one (work it hands on keeps
// the core). `edit_on_job_pool` and `edit_as_on_job_pool` do the same with the operation on the
// job pool.
// A command that does not touch the engine is a row of `without_engine<operation, args...>`: the
// reads, their first failure answered, then `operation(args...)` answered
// (`without_engine_on_job_pool` runs it on the job pool).
// An operation whose name is overloaded (most edits have a twin over the Project) is named through
// `on_core(...)`, which picks the one over the EngineCore.
// An argument is a type with `static T read(Reader&)`: the ones below read one key, a managed
// state or the calling application; a group writes its own for a record read from several keys.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "tarno_lib/commands/dispatcher.h"
#include "tarno_lib/commands/kit.h"

namespace tarno_lib::commands {

// An argument's key, given as a string literal in a row.
template <size_t N>
struct Key {
  constexpr Key(const char (&text)[N]) { std::copy_n(text, N, chars); }
  constexpr std::string_view view() const { return {chars, N - 1}; }
  char chars[N]{};
};

// The overload of an operation that runs over the EngineCore.
template <class R, class... P>
constexpr auto on_core(R (*operation)(EngineCore&, P...)) {
  return operation;
}

namespace arg {

// The value of `key` as `Reader::*method` reads it.
template <auto method, Key key>
struct One {
  static auto read(Reader& in) { return (in.*method)(key.view()); }
};

template <Key key>
using text = One<&Reader::text, key>;
template <Key key>
using optional_text = One<&Reader::optional_text, key>;
template <Key key>
using flag = One<&Reader::flag, key>;
template <Key key>
using optional_flag = One<&Reader::optional_flag, key>;
template <Key key>
using number = One<&Reader::number, key>;
template <Key key>
using optional_number = One<&Reader::optional_number, key>;
template <Key key>
using single = One<&Reader::single, key>;
template <Key key>
using optional_single = One<&Reader::optional_single, key>;
template <Key key>
using integer = One<&Reader::integer, key>;
template <Key key>
using optional_integer = One<&Reader::optional_integer, key>;
template <Key key>
using small_integer = One<&Reader::small_integer, key>;
template <Key key>
using index = One<&Reader::index, key>;
template <Key key>
using source = One<&Reader::source, key>;

// A managed state of the application, as `Reader::state` reads it.
template <class T, Key key>
struct state {
  static std::shared_ptr<T> read(Reader& in) { return in.state<T>(key.view()); }
};

// The application that delivered the call; null only for a call made without one.
struct app {
  static mirel_desktop::AppHandle* read(Reader& in) { return in.app(); }
};

// A record or an enumeration read by its own value reader.
template <Key key, auto reader>
struct value {
  static auto read(Reader& in) { return in.value(key.view(), reader); }
};
template <Key key, auto reader>
struct optional_value {
  static auto read(Reader& in) { return in.optional_value(key.view(), reader); }
};

// A value the row gives, read from no key.
template <auto given>
struct constant {
  static auto read(Reader&) { return given; }
};

}  // namespace arg

// Runs the work on the job pool and answers from there; a failure of the work answers
// command_failed_text with its cause.
template <class Work>
void on_job_pool(Invoke&& call, Work work) {
  auto runtime = runtime_of(call);
  if (!runtime) return call.resolver.reject(state_not_managed_text("runtime", call.command));
  runtime->spawn_blocking([work = std::move(work), call = std::move(call)]() mutable {
    run_job(call, command_failed_text(call.command, ""), [&] { work(call); });
  });
}

namespace rows {

template <class... Args>
auto read_all(Reader& in) {
  // A braced list: the arguments are read left to right.
  return std::tuple<decltype(Args::read(in))...>{Args::read(in)...};
}

template <class Operation>
struct FirstParameter;
template <class R, class First, class... Rest>
struct FirstParameter<R (*)(First, Rest...)> {
  using type = std::remove_cvref_t<First>;
};

enum class Guard { engine, none };
enum class Where { here, job_pool };

// Runs `operation` with the arguments (after the core when guarded) and answers `shape` of its
// result.
template <Guard guard, auto operation, class Shape, class Tuple>
void run(Invoke& call, const std::shared_ptr<EngineCore>& core, Tuple& args, const Shape& shape) {
  auto invoke = [&](auto&... arg) {
    if constexpr (guard == Guard::none) {
      return std::invoke(operation, std::move(arg)...);
    } else if constexpr (std::is_same_v<typename FirstParameter<decltype(operation)>::type,
                                        std::shared_ptr<EngineCore>>) {
      return std::invoke(operation, core, std::move(arg)...);
    } else {
      return std::invoke(operation, *core, std::move(arg)...);
    }
  };
  if constexpr (std::is_void_v<decltype(std::apply(invoke, args))>) {
    std::apply(invoke, args);
    answer(call, mirel_platform::Status{});
  } else {
    answer(call, shape(std::apply(invoke, args)));
  }
}

struct Unchanged {
  template <class T>
  T&& operator()(T&& result) const {
    return std::forward<T>(result);
  }
};

template <Guard guard, Where where, auto operation, class Shape, class... Args>
void row(Invoke& call, Shape shape) {
  Reader in(call);
  std::shared_ptr<Engine> engine;
  if constexpr (guard == Guard::engine) engine = in.engine();
  auto args = read_all<Args...>(in);
  std::shared_ptr<EngineCore> core;
  if constexpr (guard == Guard::engine) {
    core = in.guard(engine);
    if (!core) return;
  } else if (in.answer_failure()) {
    return;
  }
  if constexpr (where == Where::here) {
    run<guard, operation>(call, core, args, shape);
  } else {
    on_job_pool(std::move(call), [core, args = std::move(args), shape](Invoke& call) mutable {
      run<guard, operation>(call, core, args, shape);
    });
  }
}

}  // namespace rows

template <auto operation, class... Args>
void edit(Invoke&& call) {
  rows::row<rows::Guard::engine, rows::Where::here, operation, rows::Unchanged, Args...>(call, {});
}

template <auto shape, auto operation, class... Args>
void edit_as(Invoke&& call) {
  rows::row<rows::Guard::engine, rows::Where::here, operation, decltype(shape), Args...>(call, shape);
}

template <auto operation, class... Args>
void edit_on_job_pool(Invoke&& call) {
  rows::row<rows::Guard::engine, rows::Where::job_pool, operation, rows::Unchanged, Args...>(call, {});
}

template <auto shape, auto operation, class... Args>
void edit_as_on_job_pool(Invoke&& call) {
  rows::row<rows::Guard::engine, rows::Where::job_pool, operation, decltype(shape), Args...>(call, shape);
}

template <auto operation, class... Args>
void without_engine(Invoke&& call) {
  rows::row<rows::Guard::none, rows::Where::here, operation, rows::Unchanged, Args...>(call, {});
}

template <auto operation, class... Args>
void without_engine_on_job_pool(Invoke&& call) {
  rows::row<rows::Guard::none, rows::Where::job_pool, operation, rows::Unchanged, Args...>(call, {});
}

}  // namespace tarno_lib::commands
