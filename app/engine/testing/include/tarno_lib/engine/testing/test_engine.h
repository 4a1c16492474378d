#pragma once
// An EngineCore for tests of the modules over the engine: no preview server, no GPU compositor, and
// a runtime without threads whose work runs when the test calls run_pending().

#include <memory>

#include "tarno_lib/engine/engine_core.h"
#include "tarno_lib/runtime.h"

namespace tarno_lib::testing {

// `devices` default to none: a test that starts a camera or a microphone gives its own.
inline std::shared_ptr<EngineCore> test_engine(std::shared_ptr<Runtime> runtime = nullptr, EngineDevices devices = {}) {
  if (!runtime) runtime = Runtime::create({.task_workers = 0, .job_workers = 0});
  EngineDeps deps;
  deps.devices = std::move(devices);
  deps.counter_frequency = [] { return int64_t(1'000'000'000); };
  return *engine_new(std::move(runtime), deps);
}

// A take open for editing with `project`, at generation returned by install.
inline uint64_t open_take(EngineCore& core, mirel_project::Project project) {
  Take take;
  take.project = std::move(project);
  return core.take.install(std::move(take));
}

}  // namespace tarno_lib::testing
