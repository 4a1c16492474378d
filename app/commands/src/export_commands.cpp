// Wrappers of the export commands.

#include "groups.h"

namespace tarno_lib::commands {
namespace {

void cancel_export(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  auto core = in.guard(engine);
  if (!core) return;
  core->export_cancel.exchange(true, std::memory_order_seq_cst);
  call.resolver.resolve(nullptr);
}

void copy_export_to_clipboard(Invoke&& call) {
  Reader in(call);
  auto path = in.text("path");
  if (in.answer_failure()) return;
  if (!call.app) return call.resolver.reject("OSError(5): no clipboard");
  // An empty path places a drop whose file list is empty.
  std::vector<std::string> paths;
  if (!path.empty()) paths.push_back(path);
  answer(call, call.app->set_clipboard_files(paths));
}

}  // namespace

std::span<const GroupEntry> export_commands() {
  static constexpr GroupEntry kTable[] = {
      {"export_mp4", not_available},      {"export_gif", not_available},
      {"estimate_gif", not_available},    {"cancel_export", cancel_export},
      {"thumbnails", not_available},      {"screenshot", not_available},
      {"export_tutorial", not_available}, {"copy_export_to_clipboard", copy_export_to_clipboard},
  };
  return kTable;
}

}  // namespace tarno_lib::commands
