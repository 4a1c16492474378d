#pragma once
// The wrapper tables of the command groups, one per file src/<group>_commands.cpp.

#include <span>

#include "tarno_lib/ai/ai_client.h"
#include "tarno_lib/commands/dispatcher.h"
#include "tarno_lib/commands/kit.h"
#include "tarno_lib/commands/rows.h"
#include "tarno_lib/edits/timeline_ops.h"
#include "tarno_lib/engine/engine_core.h"

namespace tarno_lib::commands {

// The JSON text `write` makes of a result's value, or the result's error.
template <class T, class Write>
mirel_platform::Result<mirel_desktop::JsonText> json_text(const mirel_platform::Result<T>& result, Write&& write) {
  if (!result) return std::unexpected(result.error());
  return mirel_desktop::JsonText{write(*result)};
}

// {"cuts": [...], "added": n}: the answer of a cut plan.
mirel_platform::Result<mirel_desktop::JsonText> cut_plan(const mirel_platform::Result<edits::CutPlan>& plan);

// The AI settings as an argument, read after the call's own and before the Engine guard; a
// failure is refused into the reader ("#ai-not-configured").
struct ai_settings {
  static ai::AiConfig read(Reader& in);
};

std::span<const GroupEntry> recording_commands();
std::span<const GroupEntry> device_commands();
std::span<const GroupEntry> capture_settings_commands();
std::span<const GroupEntry> zoom_commands();
std::span<const GroupEntry> timeline_commands();
std::span<const GroupEntry> annotation_commands();
std::span<const GroupEntry> caption_commands();
std::span<const GroupEntry> look_commands();
std::span<const GroupEntry> export_commands();
std::span<const GroupEntry> project_commands();
std::span<const GroupEntry> preview_commands();
std::span<const GroupEntry> pref_commands();
std::span<const GroupEntry> teleprompter_commands();
std::span<const GroupEntry> ai_commands();

}  // namespace tarno_lib::commands
