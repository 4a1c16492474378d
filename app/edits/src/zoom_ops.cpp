#include "tarno_lib/edits/zoom_ops.h"

#include <fmt/format.h>

#include "mirel_platform/try.h"
#include "mirel_zoom/edit.h"
#include "tarno_lib/edits/edit_frame.h"
#include "tarno_lib/edits/zoom_edits.h"

namespace tarno_lib::edits {

using mirel_platform::Result;
using mirel_project::Project;

namespace {

// Runs a change of the segments and answers the list after it.
template <class Change>
Result<ZoomList> zoom_edit(EngineCore& core, std::string_view label, Change&& change) {
  return run_edit(core, label, CameraPathAfter::Rebuilt, [&](Project& p) -> Result<ZoomList> {
    TRY(change(p));
    return p.zooms;
  });
}

}  // namespace

Result<ZoomList> add_zoom(EngineCore& core, double t, const mirel_project::ZoomMode& mode,
                          std::optional<double> amount) {
  return zoom_edit(core, "", [&](Project& p) { return edits::add_zoom(p, t, mode, amount); });
}

Result<ZoomList> update_zoom(EngineCore& core, size_t index, double start, double end, double amount) {
  return zoom_edit(core, fmt::format("zoom:{}", index),
                   [&](Project& p) { return edits::update_zoom(p, index, start, end, amount); });
}

Result<ZoomList> set_zoom_focus(EngineCore& core, size_t index, const mirel_project::ZoomMode& focus) {
  return zoom_edit(core, fmt::format("focus:{}", index),
                   [&](Project& p) { return edits::set_zoom_focus(p, index, focus); });
}

Result<ZoomList> set_zoom_style(EngineCore& core, size_t index, mirel_project::ZoomStyle style) {
  return zoom_edit(core, "", [&](Project& p) { return edits::set_zoom_style(p, index, style); });
}

Result<ZoomList> delete_zoom(EngineCore& core, size_t index) {
  return zoom_edit(core, "", [&](Project& p) { return edits::delete_zoom(p, index); });
}

Result<ZoomList> plan_zoom_auto(EngineCore& core, double amount) {
  namespace edit = mirel_zoom::edit;
  auto locked = core.take.lock();
  Take* take = locked.take();
  if (!take) return mirel_platform::fail_text(kNoRecording);
  // Gathered at install; again only for a take whose events are not the ones gathered.
  if (!take->plan_events || !take->plan_events->gathered_from(take->project))
    take->plan_events =
        std::make_shared<const edit::ProjectPlanEvents>(edit::gather_project_plan_events(take->project));
  const auto gathered = take->plan_events;
  return apply_edit(take_document(*take), "zoomplan", CameraPathAfter::Rebuilt, [&](Project& p) -> Result<ZoomList> {
    edits::plan_zoom_auto(p, gathered->gathered, amount);
    return p.zooms;
  });
}

}  // namespace tarno_lib::edits
