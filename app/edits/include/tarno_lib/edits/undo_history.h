#pragma once
// The undo history of the open take: labelled checkpoints of the project, newest last, and the
// snapshots that undo set aside for redo.
//
// A run of edits with one non-empty label (a drag of one cut) forms one step whose checkpoint is the
// document before the first edit of the run; an empty label always makes a step of its own. At most
// 100 steps are kept; the oldest goes first.
//
// Recorded input events are fixed once a take is installed (no edit changes them, and installing
// another take clears the history), so the checkpoints leave them out and every restore keeps the
// live document's events. A checkpoint of a one-hour take therefore costs the document without its
// million events, and a hundred of them do not hold a hundred copies of the recording.
//
// Not thread-safe: the take lock guards it along with the project.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "mirel_project/project.h"

namespace tarno_lib::edits {

// A deep copy sharing nothing with the source.
mirel_project::Project clone_project(const mirel_project::Project& project);

class UndoHistory {
 public:
  static constexpr size_t kLimit = 100;

  // The document without its events, as a checkpoint stores it. `live` is only borrowed to leave
  // its events out of the copy; it is unchanged on return.
  static mirel_project::Project checkpoint_of(mirel_project::Project& live);

  // True when an edit under `label` joins the newest step instead of making one.
  bool coalesces(std::string_view label) const;

  // Records a change just made: redo is dropped; unless the label coalesces, `before` (from
  // checkpoint_of, taken before the change) becomes the newest step.
  void record(std::string_view label, mirel_project::Project before);

  // Puts the newest checkpoint in place of `live` and keeps `live` for redo. False when there is
  // nothing to undo; `live` is then unchanged.
  bool undo(mirel_project::Project& live);
  // Puts the newest redo snapshot in place of `live` and makes `live` an unlabelled step.
  bool redo(mirel_project::Project& live);

  void clear();

  size_t undo_depth() const { return m_undo.size(); }
  size_t redo_depth() const { return m_redo.size(); }

 private:
  struct Step {
    std::string label;
    mirel_project::Project snapshot;
  };
  std::vector<Step> m_undo;                    // oldest first
  std::vector<mirel_project::Project> m_redo;  // oldest first
};

}  // namespace tarno_lib::edits
