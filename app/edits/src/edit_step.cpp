#include "tarno_lib/edits/edit_step.h"

#include "mirel_zoom/edit.h"

namespace tarno_lib::edits {

void rebuild_camera_path(TakeDocument take) {
  take.camera_path = mirel_zoom::edit::plan_project_camera_path(take.project);
}

bool undo_step(TakeDocument take) {
  if (!take.history.undo(take.project)) return false;
  rebuild_camera_path(take);
  return true;
}

bool redo_step(TakeDocument take) {
  if (!take.history.redo(take.project)) return false;
  rebuild_camera_path(take);
  return true;
}

}  // namespace tarno_lib::edits
