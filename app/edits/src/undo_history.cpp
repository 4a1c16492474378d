#include "tarno_lib/edits/undo_history.h"

#include <utility>

namespace tarno_lib::edits {

using mirel_project::Project;

Project clone_project(const Project& project) { return project; }

Project UndoHistory::checkpoint_of(Project& live) {
  struct Lend {
    Project& live;
    std::vector<mirel_project::InputEvent> events;
    ~Lend() { live.events = std::move(events); }
  } lend{live, std::move(live.events)};
  live.events.clear();
  return live;
}

bool UndoHistory::coalesces(std::string_view label) const {
  return !label.empty() && !m_undo.empty() && m_undo.back().label == label;
}

void UndoHistory::record(std::string_view label, Project before) {
  m_redo.clear();
  if (coalesces(label)) return;
  if (m_undo.size() >= kLimit) m_undo.erase(m_undo.begin(), m_undo.begin() + (m_undo.size() - kLimit + 1));
  m_undo.push_back({std::string(label), std::move(before)});
}

namespace {

// Puts `restored` (a checkpoint without events) in place of `live` and answers the replaced
// document, also without events.
Project swap_in(Project& live, Project restored) {
  restored.events = std::move(live.events);
  live.events.clear();
  Project replaced = std::move(live);
  live = std::move(restored);
  return replaced;
}

}  // namespace

bool UndoHistory::undo(Project& live) {
  if (m_undo.empty()) return false;
  Project restored = std::move(m_undo.back().snapshot);
  m_undo.pop_back();
  m_redo.push_back(swap_in(live, std::move(restored)));
  return true;
}

bool UndoHistory::redo(Project& live) {
  if (m_redo.empty()) return false;
  Project restored = std::move(m_redo.back());
  m_redo.pop_back();
  m_undo.push_back({std::string(), swap_in(live, std::move(restored))});
  return true;
}

void UndoHistory::clear() {
  m_undo.clear();
  m_redo.clear();
}

}  // namespace tarno_lib::edits
