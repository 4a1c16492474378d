#include "tarno_lib/edits/edit_step.h"

#include <memory>
#include <utility>

#include "mirel_zoom/edit.h"

namespace tarno_lib::edits {

using mirel_project::Project;

namespace {

// What a camera path is planned from besides the events.
struct PathInputs {
  std::vector<mirel_project::ZoomKeyframe> zooms;
  mirel_project::ZoomConfig config;
  double duration = 0.0;
  double fps = 0.0;

  explicit PathInputs(const Project& p)
      : zooms(p.zooms), config(p.zoom_config), duration(p.source.duration), fps(p.source.fps) {}
  bool same_as(const Project& p) const {
    return zooms == p.zooms && config == p.zoom_config && duration == p.source.duration && fps == p.source.fps;
  }
};

template <class Step>
bool step_history(TakeDocument take, Step&& step) {
  const PathInputs before(take.project);
  if (!step(take.project)) return false;
  if (!take.camera_path || !before.same_as(take.project)) rebuild_camera_path(take);
  return true;
}

}  // namespace

void rebuild_camera_path(TakeDocument take) {
  namespace edit = mirel_zoom::edit;
  if (!take.pointer_trail || !take.pointer_trail->planned_from(take.project))
    take.pointer_trail =
        std::make_shared<const edit::ProjectPointerTrail>(edit::plan_project_pointer_trail(take.project));
  mirel_zoom::CameraPath reuse;
  if (take.camera_path) reuse = std::move(*take.camera_path);
  take.camera_path = edit::plan_project_camera_path(take.project, *take.pointer_trail, std::move(reuse));
}

bool undo_step(TakeDocument take) {
  return step_history(take, [&](Project& live) { return take.history.undo(live); });
}

bool redo_step(TakeDocument take) {
  return step_history(take, [&](Project& live) { return take.history.redo(live); });
}

}  // namespace tarno_lib::edits
