#pragma once
// One edit of a take's document as one undo step, and the undo and redo of steps. The engine's
// edit frame runs these under the take lock; see edit_frame.h.
//
// An edit is a change function over the project that answers a Result. When it answers an error
// the document is put back exactly as it was and the history is left alone (no step, redo kept),
// so a change may refuse at any point. When it succeeds the step is recorded under its label and,
// for edits of the zoom segments, the camera path is rebuilt from the changed document.

#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "mirel_platform/result.h"
#include "mirel_project/project.h"
#include "mirel_zoom/camera_path.h"
#include "mirel_zoom/edit.h"
#include "tarno_lib/edits/undo_history.h"

namespace tarno_lib::edits {

// What an edit needs of the open take.
struct TakeDocument {
  mirel_project::Project& project;
  UndoHistory& history;
  std::optional<mirel_zoom::CameraPath>& camera_path;
  std::shared_ptr<const mirel_zoom::edit::ProjectPointerTrail>& pointer_trail;
};

enum class CameraPathAfter {
  Kept,     // cuts, trim, speed, crop, look, annotations, captions: the path lies on the source timeline
  Rebuilt,  // every edit of the zoom segments or their configuration
};

// The camera path of the document as it stands, the same as plan_project_camera_path gives, over
// the take's pointer trail (planned again only when it is not the trail of the take's events).
void rebuild_camera_path(TakeDocument take);

template <class Change>
auto apply_edit(TakeDocument take, std::string_view label, CameraPathAfter path, Change&& change)
    -> std::invoke_result_t<Change, mirel_project::Project&> {
  mirel_project::Project before = UndoHistory::checkpoint_of(take.project);
  auto answer = change(take.project);
  if (!answer) {
    before.events = std::move(take.project.events);
    take.project = std::move(before);
    return answer;
  }
  take.history.record(label, std::move(before));
  if (path == CameraPathAfter::Rebuilt) rebuild_camera_path(take);
  return answer;
}

// Restores the newest checkpoint and rebuilds the camera path; false with nothing to undo. A path
// whose inputs (zoom segments, zoom configuration, duration and frame rate) the step leaves as they
// were is kept, being the path the rebuild would plan.
bool undo_step(TakeDocument take);
// Restores the newest undone document and rebuilds the camera path as undo_step does; false with
// nothing to redo.
bool redo_step(TakeDocument take);

}  // namespace tarno_lib::edits
