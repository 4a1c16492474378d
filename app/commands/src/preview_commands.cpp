// Wrappers of the preview commands.

#include "groups.h"
#include "mirel_platform/log.h"
#include "tarno_lib/export/engine_exports.h"

namespace tarno_lib::commands {
namespace {

// Port 0 with an empty token: a build without the live-preview server.
mirel_platform::Result<nlohmann::ordered_json> preview_port(EngineCore& core) {
  return nlohmann::ordered_json{{"port", core.preview.port}, {"token", core.preview.token}};
}

// `whole`: the recording as captured, for the crop editor (see exports::SeekView). `width` and
// `height`: the stage's size in pixels, which a smaller frame is drawn to fit (both or neither).
void seek(Invoke&& call) {
  Reader in(call);
  auto engine = in.engine();
  const double t = in.number("t");
  exports::SeekRequest request;
  if (in.optional_flag("whole").value_or(false)) request.view = exports::SeekView::WholeSource;
  const auto width = in.optional_integer("width");
  const auto height = in.optional_integer("height");
  if (width && height) request.stage = exports::ComposedSize{*width, *height};
  auto core = in.guard(engine);
  if (!core) return;
  on_job_pool(std::move(call), [core, t, request](Invoke& call) {
    exports::SeekFollowUp follow_up;
    answer(call, exports::seek(*core, t, request, &follow_up));
    // Once answered: the page's next seek does not wait for this.
    if (auto done = exports::follow_up_seek(follow_up); !done)
      MLOG_WARN("tarno_lib::commands", "after a seek: {}", done.error());
  });
}

}  // namespace

std::span<const GroupEntry> preview_commands() {
  static constexpr GroupEntry kTable[] = {
      {"seek", seek},
      {"preview_port", edit<preview_port>},
  };
  return kTable;
}

}  // namespace tarno_lib::commands
