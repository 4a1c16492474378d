#include "tarno_lib/edits/undo_history.h"

#include <gtest/gtest.h>

namespace tarno_lib::edits {
namespace {

using mirel_project::InputEvent;
using mirel_project::Project;
using mirel_project::Trim;

// One edit as the edit frame runs it: checkpoint unless coalescing, change, record.
void edit(UndoHistory& h, Project& p, std::string_view label, double cut_start) {
  Project before = h.coalesces(label) ? Project{} : UndoHistory::checkpoint_of(p);
  p.cuts.push_back({cut_start, cut_start + 1});
  h.record(label, std::move(before));
}

Project recorded_take() {
  Project p;
  p.source.duration = 60;
  for (int i = 0; i < 50; ++i) p.events.push_back({InputEvent::Move{i * 0.5, {0.1, 0.2}}});
  return p;
}

TEST(UndoHistory, EmptyHistoryAnswersFalseAndChangesNothing) {
  UndoHistory h;
  Project p = recorded_take();
  const Project before = p;
  EXPECT_FALSE(h.undo(p));
  EXPECT_FALSE(h.redo(p));
  EXPECT_EQ(p, before);
}

TEST(UndoHistory, CheckpointLeavesTheLiveDocumentWhole) {
  Project p = recorded_take();
  const Project before = p;
  const Project checkpoint = UndoHistory::checkpoint_of(p);
  EXPECT_EQ(p, before);
  EXPECT_TRUE(checkpoint.events.empty());
  EXPECT_EQ(clone_project(p), p);
}

TEST(UndoHistory, UndoAndRedoRestoreEveryFieldWithTheEvents) {
  UndoHistory h;
  Project p = recorded_take();
  const Project v0 = p;
  edit(h, p, "", 1);
  const Project v1 = p;
  edit(h, p, "", 2);
  ASSERT_TRUE(h.undo(p));
  EXPECT_EQ(p, v1);
  ASSERT_TRUE(h.undo(p));
  EXPECT_EQ(p, v0);
  ASSERT_TRUE(h.redo(p));
  EXPECT_EQ(p, v1);
  EXPECT_EQ(h.undo_depth(), 1u);
  EXPECT_EQ(h.redo_depth(), 1u);
}

TEST(UndoHistory, LabelsCoalesceIntoOneStep) {
  UndoHistory h;
  Project p = recorded_take();
  const Project v0 = p;
  edit(h, p, "cut:2", 1);
  edit(h, p, "cut:2", 2);
  EXPECT_EQ(h.undo_depth(), 1u);
  const Project v1 = p;
  edit(h, p, "cut:3", 3);  // another label: a step of its own
  edit(h, p, "", 4);
  edit(h, p, "", 5);  // empty labels never coalesce
  EXPECT_EQ(h.undo_depth(), 4u);
  ASSERT_TRUE(h.undo(p));
  ASSERT_TRUE(h.undo(p));
  ASSERT_TRUE(h.undo(p));
  EXPECT_EQ(p, v1);
  ASSERT_TRUE(h.undo(p));
  EXPECT_EQ(p, v0);
}

TEST(UndoHistory, ACoalescingEditStillDropsRedo) {
  UndoHistory h;
  Project p = recorded_take();
  edit(h, p, "trim", 1);
  edit(h, p, "", 2);
  ASSERT_TRUE(h.undo(p));
  edit(h, p, "trim", 3);  // joins the newest remaining step
  EXPECT_EQ(h.undo_depth(), 1u);
  EXPECT_FALSE(h.redo(p));
}

TEST(UndoHistory, ARedoneStepNeverCoalesces) {
  UndoHistory h;
  Project p = recorded_take();
  edit(h, p, "zoom:0", 1);
  ASSERT_TRUE(h.undo(p));
  ASSERT_TRUE(h.redo(p));
  edit(h, p, "zoom:0", 2);
  EXPECT_EQ(h.undo_depth(), 2u);
}

TEST(UndoHistory, KeepsTheNewestHundredSteps) {
  UndoHistory h;
  Project p = recorded_take();
  for (int i = 0; i < 101; ++i) edit(h, p, "", i);
  EXPECT_EQ(h.undo_depth(), 100u);
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(h.undo(p)) << i;
  EXPECT_FALSE(h.undo(p));
  ASSERT_EQ(p.cuts.size(), 1u);  // the first edit could not be undone
  EXPECT_EQ(p.cuts[0], (Trim{0, 1}));
  EXPECT_EQ(p.events, recorded_take().events);
}

}  // namespace
}  // namespace tarno_lib::edits
