#pragma once
// The `Engine` slot: filled once by the Engine thread with an EngineCore or with the reason why the
// engine failed to start. Readers never wait: they see the starting state or the complete content.
// The EngineCore it holds lives until the process ends.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "mirel_platform/result.h"

namespace tarno_lib {

// The running engine (app/engine). The slot holds it by reference only, so this library stays below it.
class EngineCore;

inline constexpr const char* kEngineStarting = "engine-starting";

class Engine {
 public:
  using Content = std::variant<std::shared_ptr<EngineCore>, std::string>;

  Engine() = default;
  ~Engine() { delete m_content.load(std::memory_order_acquire); }
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Fills the slot; false (and the value discarded) when it was already filled.
  bool fill(Content content);
  // Null while the engine is starting.
  const Content* content() const { return m_content.load(std::memory_order_acquire); }
  // The guard of every engine command: "engine-starting", "engine failed to start: " + reason, or
  // the EngineCore.
  mirel_platform::Result<std::shared_ptr<EngineCore>> ready() const;

 private:
  std::atomic<const Content*> m_content{nullptr};
};

class Runtime;

// Builds the engine on the application's runtime: an EngineCore or the reason it failed to start.
using EngineFactory = std::function<Engine::Content(std::shared_ptr<Runtime>)>;

// The body of the Engine thread: builds the engine and fills the slot. Without a factory (the engine
// is not part of this build) the slot stays starting. A failure that escapes the factory fills the
// slot with its text, so commands do not answer "engine-starting" forever.
void engine_thread(std::shared_ptr<Engine> engine, std::shared_ptr<Runtime> runtime, const EngineFactory& factory);

}  // namespace tarno_lib
