#include "tarno_lib/engine.h"

#include <optional>

#include "mirel_platform/log.h"
#include "mirel_platform/thread.h"
#include "tarno_lib/logging.h"

namespace tarno_lib {

bool Engine::fill(Content content) {
  auto* filled = new Content(std::move(content));
  const Content* expected = nullptr;
  if (!m_content.compare_exchange_strong(expected, filled, std::memory_order_acq_rel)) {
    delete filled;
    return false;
  }
  return true;
}

mirel_platform::Result<std::shared_ptr<EngineCore>> Engine::ready() const {
  const Content* filled = content();
  if (!filled) return mirel_platform::fail_text(kEngineStarting);
  if (const auto* reason = std::get_if<std::string>(filled)) {
    return mirel_platform::fail_with("engine failed to start: ", *reason);
  }
  return std::get<std::shared_ptr<EngineCore>>(*filled);
}

void engine_thread(std::shared_ptr<Engine> engine, std::shared_ptr<Runtime> runtime, const EngineFactory& factory) {
  if (!factory) {
    MLOG_DEBUG(kLogTarget, "engine not part of this build; engine commands answer \"{}\"", kEngineStarting);
    return;
  }
  std::optional<Engine::Content> built;
  std::string failure = "the engine thread failed";
  bool ok = mirel_platform::run_reporting_panics([&] {
    try {
      built = factory(runtime);
    } catch (const std::exception& error) {
      failure = std::string("the engine thread failed: ") + error.what();
      throw;
    }
  });
  Engine::Content content = ok && built ? std::move(*built) : Engine::Content(failure);
  // The engine is never dropped while threads may use it, not even when the application ends.
  if (auto* core = std::get_if<std::shared_ptr<EngineCore>>(&content)) new std::shared_ptr<EngineCore>(*core);
  engine->fill(std::move(content));
}

}  // namespace tarno_lib
