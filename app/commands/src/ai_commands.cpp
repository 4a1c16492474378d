// Wrappers of the ai commands.

#include "groups.h"
#include "tarno_lib/ai/ai_client.h"
#include "tarno_lib/ai/ai_cuts.h"
#include "tarno_lib/prefs/prefs.h"

namespace tarno_lib::commands {
namespace {

// The settings are read on the task; the request blocks on the network, so it runs on the job pool
// and answers from there.
void ai_test_connection(Invoke&& call) {
  auto config = ai::load_ai_config(prefs::application_prefs());
  if (!config) return call.resolver.reject(config.error());
  auto runtime = runtime_of(call);
  if (!runtime) return call.resolver.reject(state_not_managed_text("runtime", call.command));
  runtime->spawn_blocking([config = std::move(*config), call = std::move(call)]() mutable {
    answer(call, ai::ai_test_connection(config));
  });
}

void plan_ai_cuts(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  auto config = ai_config(in);
  auto core = in.guard(engine);
  if (!core) return;
  auto runtime = runtime_of(call);
  if (!runtime) return call.resolver.reject(state_not_managed_text("runtime", call.command));
  runtime->spawn_blocking([core, config = std::move(*config), call = std::move(call)]() mutable {
    answer(call, cut_plan(ai::plan_ai_cuts(*core, config)));
  });
}

}  // namespace

std::optional<ai::AiConfig> ai_config(Reader& in) {
  if (in.failed()) return std::nullopt;
  auto config = ai::load_ai_config(prefs::application_prefs());
  if (!config) {
    in.refuse(config.error());
    return std::nullopt;
  }
  return std::move(*config);
}

std::span<const GroupEntry> ai_commands() {
  static constexpr GroupEntry kTable[] = {
      {"plan_ai_cuts", plan_ai_cuts},
      {"ai_test_connection", ai_test_connection},
  };
  return kTable;
}

}  // namespace tarno_lib::commands
