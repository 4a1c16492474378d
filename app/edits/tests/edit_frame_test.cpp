#include "tarno_lib/edits/edit_frame.h"

#include <gtest/gtest.h>

#include "mirel_zoom/edit.h"
#include "tarno_lib/edits/timeline_ops.h"
#include "tarno_lib/edits/zoom_ops.h"
#include "tarno_lib/engine/testing/test_engine.h"

namespace tarno_lib::edits {
namespace {

using mirel_project::InputEvent;
using mirel_project::Project;

Project ten_second_take() {
  Project p;
  p.source = {"/takes/t/frames", 640, 360, 30.0, 10.0};
  for (int i = 0; i < 100; ++i) p.events.push_back({InputEvent::Move{i * 0.1, {0.01 * i, 0.3}}});
  return p;
}

Project project_of(EngineCore& core) {
  return *read_project(core, [](const Project& p) { return p; });
}

std::optional<mirel_zoom::CameraPath> path_of(EngineCore& core) {
  auto locked = core.take.lock();
  return locked.take()->camera_path;
}

size_t undo_depth(EngineCore& core) {
  auto locked = core.take.lock();
  return locked.take()->undo ? locked.take()->undo->undo_depth() : 0;
}

TEST(EditFrame, WithoutATakeEveryEditAnswersNoRecording) {
  auto core = testing::test_engine();
  EXPECT_EQ(add_cut(*core, 1, 2).error(), "#no-recording");
  EXPECT_EQ(set_trim(*core, 1, 2).error(), "#no-recording");
  EXPECT_EQ(add_zoom(*core, 1, {}, std::nullopt).error(), "#no-recording");
  EXPECT_EQ(plan_zoom_auto(*core, 2).error(), "#no-recording");
  EXPECT_EQ(clip_state(*core).error(), "#no-recording");
  EXPECT_EQ(plan_silence_cuts(*core, 0.5, 0.12).error(), "#no-recording");
  EXPECT_FALSE(undo(*core));
  EXPECT_FALSE(redo(*core));
}

TEST(EditFrame, RefusedEditsLeaveNoStepAndKeepRedo) {
  auto core = testing::test_engine();
  testing::open_take(*core, ten_second_take());
  ASSERT_TRUE(add_cut(*core, 1, 2));
  ASSERT_TRUE(add_cut(*core, 3, 4));
  ASSERT_TRUE(undo(*core));
  const Project before = project_of(*core);
  EXPECT_EQ(delete_cut(*core, 5).error(), "no such cut");
  EXPECT_EQ(update_speed(*core, 0, 1, 2, 2).error(), "no such speed region");
  EXPECT_EQ(set_trim(*core, 3, 3.1).error(), "trim range too short");
  EXPECT_EQ(delete_zoom(*core, 0).error(), "no such zoom segment");
  EXPECT_EQ(project_of(*core), before);
  EXPECT_EQ(undo_depth(*core), 1u);
  ASSERT_TRUE(redo(*core));
  EXPECT_EQ(project_of(*core).cuts.size(), 2u);
}

TEST(EditFrame, ZoomEditsRebuildThePathAndOtherEditsKeepIt) {
  auto core = testing::test_engine();
  testing::open_take(*core, ten_second_take());
  ASSERT_TRUE(add_cut(*core, 1, 2));
  EXPECT_FALSE(path_of(*core));  // a cut leaves the path as it was

  auto zooms = add_zoom(*core, 3, {}, std::nullopt);
  ASSERT_TRUE(zooms);
  ASSERT_EQ(zooms->size(), 1u);
  const auto with_zoom = path_of(*core);
  ASSERT_TRUE(with_zoom);
  EXPECT_EQ(with_zoom->samples.size(), 301u);
  EXPECT_GT(mirel_zoom::camera_at(&*with_zoom, 4.5).zoom, 1.5);

  ASSERT_TRUE(add_speed(*core, 5, 6, 2));
  EXPECT_EQ(path_of(*core)->samples.back().zoom, with_zoom->samples.back().zoom);

  ASSERT_TRUE(undo(*core));  // the speed region
  ASSERT_TRUE(undo(*core));  // the zoom
  EXPECT_TRUE(project_of(*core).zooms.empty());
  const auto restored = path_of(*core);
  EXPECT_NEAR(mirel_zoom::camera_at(&*restored, 4.5).zoom, 1.0, 1e-12);
  ASSERT_TRUE(redo(*core));
  EXPECT_EQ(path_of(*core)->samples[135].zoom, with_zoom->samples[135].zoom);
}

TEST(EditFrame, LabelsCoalesceThroughTheEngine) {
  auto core = testing::test_engine();
  testing::open_take(*core, ten_second_take());
  ASSERT_TRUE(add_zoom(*core, 2, {}, std::nullopt));
  const Project before = project_of(*core);
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(update_zoom(*core, 0, 2 + 0.1 * i, 5, 2.5));
  ASSERT_TRUE(plan_zoom_auto(*core, 10));
  ASSERT_TRUE(plan_zoom_auto(*core, 2));
  EXPECT_EQ(undo_depth(*core), 3u);  // add, the drag, the plans
  ASSERT_TRUE(undo(*core));
  ASSERT_TRUE(undo(*core));
  EXPECT_EQ(project_of(*core), before);
}

TEST(EditFrame, TheAutomaticPlanReadsTheTakesOwnEvents) {
  const auto clicks_from = [](double t) {
    Project p = ten_second_take();
    for (int i = 0; i < 4; ++i) p.events.push_back({InputEvent::Click{t + 0.3 * i, {0.4, 0.5}}});
    std::stable_sort(p.events.begin(), p.events.end(), [](const auto& a, const auto& b) { return a.t() < b.t(); });
    return p;
  };
  const auto planned = [](const Project& p) {
    mirel_project::ZoomConfig config = p.zoom_config;
    config.amount = 2;
    config.auto_zoom_on_click = true;
    return mirel_zoom::edit::plan_auto_zooms(p.events, p.source.duration, config);
  };
  const Project other = clicks_from(6.0);
  const Project own = clicks_from(1.0);
  ASSERT_NE(planned(own), planned(other));
  const auto other_events =
      std::make_shared<const mirel_zoom::edit::ProjectPlanEvents>(mirel_zoom::edit::gather_project_plan_events(other));
  const auto gathered_at_install = [&](const Project& p) {
    return std::make_shared<const mirel_zoom::edit::ProjectPlanEvents>(mirel_zoom::edit::gather_project_plan_events(p));
  };
  const struct {
    const char* what;
    bool stale;
  } cases[] = {{"gathered at install", false}, {"gathered from another take's events", true}};
  for (const auto& c : cases) {
    auto core = testing::test_engine();
    Take take;
    take.project = own;
    take.plan_events = c.stale ? other_events : gathered_at_install(take.project);
    core->take.install(std::move(take));
    auto zooms = plan_zoom_auto(*core, 2);
    ASSERT_TRUE(zooms) << c.what;
    EXPECT_EQ(*zooms, planned(own)) << c.what;
    // Undo and redo move the events between documents; the next plan still reads them.
    ASSERT_TRUE(undo(*core));
    ASSERT_TRUE(redo(*core));
    ASSERT_TRUE(undo(*core));
    EXPECT_EQ(*plan_zoom_auto(*core, 2), planned(own)) << c.what;
  }
}

TEST(EditFrame, AnEditForAnotherTakeIsRefused) {
  auto core = testing::test_engine();
  const uint64_t first = testing::open_take(*core, ten_second_take());
  testing::open_take(*core, ten_second_take());
  auto late = run_edit_on(*core, first, "", CameraPathAfter::Kept, [](Project& p) {
    p.cuts.push_back({1, 2});
    return mirel_platform::Status{};
  });
  EXPECT_EQ(late.error(), "#no-recording");
  EXPECT_TRUE(project_of(*core).cuts.empty());
  EXPECT_EQ(undo_depth(*core), 0u);
}

}  // namespace
}  // namespace tarno_lib::edits
