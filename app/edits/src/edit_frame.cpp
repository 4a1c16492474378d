#include "tarno_lib/edits/edit_frame.h"

namespace tarno_lib::edits {

TakeDocument take_document(Take& take) {
  if (!take.undo) take.undo = std::make_shared<UndoHistory>();
  return {take.project, *take.undo, take.camera_path, take.pointer_trail};
}

bool undo(EngineCore& core) {
  auto locked = core.take.lock();
  Take* take = locked.take();
  return take && undo_step(take_document(*take));
}

bool redo(EngineCore& core) {
  auto locked = core.take.lock();
  Take* take = locked.take();
  return take && redo_step(take_document(*take));
}

}  // namespace tarno_lib::edits
