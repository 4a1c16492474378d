#pragma once
// The edit frame: the one way every edit of the open take runs.
//
//   1. take the take lock (held to the end);
//   2. no take open: "#no-recording", nothing changes;
//   3. run the change over the project: it checks its arguments against the document and changes it,
//      answering a Result. A refusal puts the document back as it was and leaves the history alone
//      (no undo step, the redo stack kept), wherever in the change it happens;
//   4. otherwise record the undo step under the label (a run of edits with one non-empty label is one
//      step; the empty label always makes its own) and drop the redo stack;
//   5. edits of the zoom segments rebuild the camera path before the lock is let go;
//   6. answer what the change answered. Nothing is written to disk (persist_edits does that).
//
// How to add an edit (in app/edits or another module over the engine):
//
//   mirel_platform::Result<std::vector<Trim>> add_cut(EngineCore& core, double start, double end) {
//     return run_edit(core, "", CameraPathAfter::Kept, [&](Project& p) -> Result<std::vector<Trim>> {
//       edits::add_cut(p, start, end);   // checks first or not: a refusal changes nothing either way
//       return p.cuts;                   // the answer is copied out under the lock
//     });
//   }
//
// Labels name the thing edited with its list position or id ("cut:2", "caption-text-7"), so that a
// drag of one thing is undone at once. Every number an edit stores must be finite: the command
// wrappers refuse NaN and infinity as argument errors.
//
// Order: every edit, undo and redo of the take runs on the thread that delivers its command, so
// edits apply in the order the page sent them. Long plans copy what they need, work without the lock
// and apply their result with run_edit_on, which refuses ("#no-recording") when another take was
// installed meanwhile.

#include <cstdint>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>

#include "mirel_platform/result.h"
#include "tarno_lib/edits/edit_step.h"
#include "tarno_lib/engine/engine_core.h"

namespace tarno_lib::edits {

// The open take's document and history, the history made on first use.
TakeDocument take_document(Take& take);

template <class Change>
using EditAnswer = std::invoke_result_t<Change, mirel_project::Project&>;

template <class Change>
EditAnswer<Change> run_edit(EngineCore& core, std::string_view label, CameraPathAfter path, Change&& change) {
  auto locked = core.take.lock();
  Take* take = locked.take();
  if (!take) return EditAnswer<Change>(mirel_platform::fail_text(kNoRecording));
  return apply_edit(take_document(*take), label, path, std::forward<Change>(change));
}

// run_edit on the take of `generation` only.
template <class Change>
EditAnswer<Change> run_edit_on(EngineCore& core, uint64_t generation, std::string_view label, CameraPathAfter path,
                               Change&& change) {
  auto locked = core.take.lock();
  Take* take = locked.take();
  if (!take || locked.generation() != generation) return EditAnswer<Change>(mirel_platform::fail_text(kNoRecording));
  return apply_edit(take_document(*take), label, path, std::forward<Change>(change));
}

// Reads the open take's project under the lock; "#no-recording" without one.
template <class Read>
auto read_project(EngineCore& core, Read&& read)
    -> mirel_platform::Result<std::invoke_result_t<Read, const mirel_project::Project&>> {
  auto locked = core.take.lock();
  const Take* take = locked.take();
  if (!take) return mirel_platform::fail_text(kNoRecording);
  return read(take->project);
}

// Engine::undo and Engine::redo: false with nothing to undo or redo, or no take open.
bool undo(EngineCore& core);
bool redo(EngineCore& core);

}  // namespace tarno_lib::edits
