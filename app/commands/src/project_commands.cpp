// Wrappers of the project and recovery commands.

#include "groups.h"
#include "tarno_lib/session/bundles.h"
#include "tarno_lib/session/recovery.h"
#include "tarno_lib/session/take_storage.h"

namespace tarno_lib::commands {
namespace {

using mirel_desktop::JsonText;
using mirel_platform::Result;

Result<JsonText> summary_text(const Result<session::RecordingSummary>& summary) {
  return json_text(summary, session::summary_json);
}

// "bundle-progress" {done, total} in bytes of the frames copied, once for each hundredth of them.
session::BundleProgress bundle_progress(mirel_desktop::AppHandle* app) {
  if (app == nullptr) return {};
  return [app, shown = uint64_t{0}](uint64_t done, uint64_t total) mutable {
    const uint64_t hundredths = total > 0 ? uint64_t(__int128(done) * 100 / total) : 100;
    if (hundredths <= shown && done < total) return;
    shown = hundredths;
    app->emit("bundle-progress", {{"done", done}, {"total", total}});
  };
}

mirel_platform::Status save_project_bundle(EngineCore& core, const std::string& dir, mirel_desktop::AppHandle* app) {
  return as_save(dir, session::save_project_bundle(core, dir, bundle_progress(app)));
}

Result<JsonText> open_project_bundle(EngineCore& core, const std::string& dir, mirel_desktop::AppHandle* app) {
  return summary_text(session::open_project_bundle(core, dir, bundle_progress(app)));
}

mirel_platform::Result<nlohmann::ordered_json> check_recovery(EngineCore& core) {
  const std::optional<double> duration = session::check_recovery(core);
  return duration ? nlohmann::ordered_json(*duration) : nlohmann::ordered_json(nullptr);
}

Result<JsonText> recovery_storage(EngineCore&) {
  return JsonText{session::recovery_storage_json(session::recovery_storage())};
}

}  // namespace

std::span<const GroupEntry> project_commands() {
  using namespace arg;
  static constexpr GroupEntry kTable[] = {
      {"persist_edits", edit<session::persist_edits>},
      {"save_project_bundle", edit_on_job_pool<save_project_bundle, text<"dir">, app>},
      {"open_project_bundle", edit_on_job_pool<open_project_bundle, text<"dir">, app>},
      {"recover_session", edit_as_on_job_pool<summary_text, session::recover_session>},
      {"check_recovery", edit<check_recovery>},
      {"recovery_storage", edit<recovery_storage>},
      {"clear_recovery_storage", edit<session::clear_recovery_storage>},
  };
  return kTable;
}

}  // namespace tarno_lib::commands
