// Wrappers of the ai commands.

#include "groups.h"
#include "tarno_lib/ai/ai_client.h"
#include "tarno_lib/ai/ai_cuts.h"
#include "tarno_lib/prefs/prefs.h"

namespace tarno_lib::commands {
namespace {

// The request blocks on the network: the job pool's work.
mirel_platform::Status ai_test_connection(const ai::AiConfig& config) { return ai::ai_test_connection(config); }

mirel_platform::Result<mirel_desktop::JsonText> plan_ai_cuts(EngineCore& core, const ai::AiConfig& config) {
  return cut_plan(ai::plan_ai_cuts(core, config));
}

}  // namespace

ai::AiConfig ai_settings::read(Reader& in) {
  if (in.failed()) return {};
  auto config = ai::load_ai_config(prefs::application_prefs());
  if (!config) {
    in.refuse(config.error());
    return {};
  }
  return std::move(*config);
}

std::span<const GroupEntry> ai_commands() {
  static constexpr GroupEntry kTable[] = {
      {"plan_ai_cuts", edit_on_job_pool<plan_ai_cuts, ai_settings>},
      {"ai_test_connection", without_engine_on_job_pool<ai_test_connection, ai_settings>},
  };
  return kTable;
}

}  // namespace tarno_lib::commands
