// A long random run of edits, refusals, undos and redos against a plain model of the history that
// keeps whole copies of the document: the take must match the model after every step, its camera
// path must be the one its zoom segments give, and every document must save and load back equal.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>

#include "mirel_project/project_file.h"
#include "mirel_zoom/edit.h"
#include "tarno_lib/edits/edit_step.h"
#include "tarno_lib/edits/timeline_edits.h"
#include "tarno_lib/edits/zoom_edits.h"

namespace tarno_lib::edits {
namespace {

using mirel_platform::Status;
using mirel_project::InputEvent;
using mirel_project::Project;
using mirel_project::ZoomMode;
using mirel_project::ZoomStyle;

// The history as the edit model states it, with whole copies of the document.
struct PlainHistory {
  Project live;
  std::vector<std::pair<std::string, Project>> undo;
  std::vector<Project> redo;

  void edit(const std::string& label, const std::function<Status(Project&)>& change) {
    Project next = live;
    if (!change(next)) return;
    redo.clear();
    if (label.empty() || undo.empty() || undo.back().first != label) {
      undo.emplace_back(label, live);
      if (undo.size() > UndoHistory::kLimit) undo.erase(undo.begin());
    }
    live = std::move(next);
  }
  bool step_back() {
    if (undo.empty()) return false;
    redo.push_back(std::move(live));
    live = std::move(undo.back().second);
    undo.pop_back();
    return true;
  }
  bool step_forward() {
    if (redo.empty()) return false;
    undo.emplace_back("", std::move(live));
    live = std::move(redo.back());
    redo.pop_back();
    return true;
  }
};

Project recorded_take() {
  Project p;
  p.source = {"/takes/t/frames", 1280, 720, 30.0, 20.0};
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(0, 1);
  for (int i = 0; i < 400; ++i) {
    const double t = i * 0.05;
    if (i % 9 == 0)
      p.events.push_back({InputEvent::Click{t, {0.4 + 0.1 * u(rng), 0.5}}});
    else if (i % 13 == 0)
      p.events.push_back({InputEvent::KeyType{t}});
    else if (i % 17 == 0)
      p.events.push_back({InputEvent::ZoomMark{t, {0.5, 0.5}}});
    else
      p.events.push_back({InputEvent::Move{t, {u(rng), u(rng)}}});
  }
  return p;
}

TEST(EditHistory, ThousandRandomStepsMatchThePlainModel) {
  std::mt19937 rng(2024);
  std::uniform_real_distribution<double> time(-2, 23), unit(-0.2, 1.2), amount(0.5, 6);
  std::uniform_int_distribution<int> pick(0, 24), small(0, 4);

  Project live = recorded_take();
  UndoHistory history;
  std::optional<mirel_zoom::CameraPath> path;
  std::shared_ptr<const mirel_zoom::edit::ProjectPointerTrail> trail;
  const TakeDocument take{live, history, path, trail};
  PlainHistory model{live, {}, {}};
  std::vector<mirel_zoom::CameraSample> expected_path;
  int refused = 0, undone = 0, redone = 0, coalesced = 0;

  int last_op = 0;
  size_t last_i = 0;
  for (int step = 0; step < 1000; ++step) {
    // About one step in five repeats the last kind on the same position, as a drag does.
    const bool again = small(rng) == 0 && last_op < 18;
    const size_t i = again ? last_i : static_cast<size_t>(small(rng));
    const double a = time(rng), b = time(rng), f = amount(rng), x = unit(rng), y = unit(rng);
    std::string label;
    std::function<Status(Project&)> change;
    CameraPathAfter after = CameraPathAfter::Kept;
    const int op = again ? last_op : pick(rng);
    last_op = op;
    last_i = i;
    switch (op) {
      case 0:
        change = [=](Project& p) {
          add_cut(p, a, b);
          return Status{};
        };
        break;
      case 1:
        label = fmt::format("cut:{}", i), change = [=](Project& p) { return update_cut(p, i, a, b); };
        break;
      case 2:
        change = [=](Project& p) { return delete_cut(p, i); };
        break;
      case 3:
        label = "trim", change = [=](Project& p) { return set_trim(p, a, a + (b - a) / 4); };
        break;
      case 4:
        change = [=](Project& p) {
          add_speed(p, a, b, f * 3);
          return Status{};
        };
        break;
      case 5:
        label = fmt::format("speed:{}", i), change = [=](Project& p) { return update_speed(p, i, a, b, f); };
        break;
      case 6:
        change = [=](Project& p) { return delete_speed(p, i); };
        break;
      case 7:
        change = [=](Project& p) {
          auto_speed(p, f);
          return Status{};
        };
        break;
      case 8:
        change = [=](Project& p) { return add_zoom(p, a, {}, std::nullopt); };
        break;
      case 9:
        change = [=](Project& p) { return add_zoom(p, a, ZoomMode{ZoomMode::Manual{{x, y}}}, f); };
        break;
      case 10:
        label = fmt::format("zoom:{}", i), change = [=](Project& p) { return update_zoom(p, i, a, b, f); };
        break;
      case 11:
        label = fmt::format("focus:{}", i);
        change = [=](Project& p) { return set_zoom_focus(p, i, ZoomMode{ZoomMode::Manual{{x, y}}}); };
        break;
      case 12:
        change = [=](Project& p) { return set_zoom_style(p, i, static_cast<ZoomStyle>(i % 3)); };
        break;
      case 13:
        change = [=](Project& p) { return delete_zoom(p, i); };
        break;
      case 14:
        label = "zoomplan", change = [=](Project& p) {
          plan_zoom_auto(p, f);
          return Status{};
        };
        break;
      case 15: {
        label = "silence-cuts";
        const std::vector<std::pair<double, double>> silent{{a, a + 1.5}, {b, b + 0.08}, {b + 2, b + 4}};
        change = [=](Project& p) {
          add_silence_cuts(p, silent, 0.25);
          return Status{};
        };
        break;
      }
      case 16: {
        const std::vector<mirel_project::Trim> proposals{{a, b}, {b, b + 0.2}};
        change = [=](Project& p) {
          add_proposed_cuts(p, proposals);
          return Status{};
        };
        break;
      }
      case 17:
        change = [=](Project& p) {
          clear_speed(p);
          return Status{};
        };
        break;
      default:
        break;
    }
    if (op == 8 || (op >= 9 && op <= 14)) after = CameraPathAfter::Rebuilt;

    bool path_rebuilt = false;
    if (op >= 18 && op <= 20) {
      const bool done = model.step_back();
      ASSERT_EQ(undo_step(take), done) << step;
      undone += done;
      path_rebuilt = done;
    } else if (op > 20) {
      const bool done = model.step_forward();
      ASSERT_EQ(redo_step(take), done) << step;
      redone += done;
      path_rebuilt = done;
    } else {
      const size_t depth = history.undo_depth();
      const bool joins = history.coalesces(label);
      const auto answer = apply_edit(take, label, after, change);
      model.edit(label, change);
      refused += !answer;
      coalesced += answer && joins;
      if (!answer) {
        EXPECT_EQ(history.undo_depth(), depth) << step;
      }
      path_rebuilt = answer && after == CameraPathAfter::Rebuilt;
    }
    if (path_rebuilt) expected_path = mirel_zoom::edit::plan_project_camera_path(model.live).samples;

    ASSERT_EQ(live, model.live) << "step " << step << " op " << op;
    ASSERT_EQ(history.undo_depth(), model.undo.size()) << step;
    ASSERT_EQ(history.redo_depth(), model.redo.size()) << step;
    if (path) {
      ASSERT_EQ(path->samples.size(), expected_path.size()) << step;
      for (size_t s = 0; s < expected_path.size(); ++s) {
        ASSERT_EQ(path->samples[s].x, expected_path[s].x) << step;
        ASSERT_EQ(path->samples[s].zoom, expected_path[s].zoom) << step;
      }
    }
    auto reloaded = mirel_project::load_project(mirel_project::save_project(live));
    ASSERT_TRUE(reloaded) << reloaded.error();
    ASSERT_EQ(*reloaded, live) << "step " << step << " op " << op;
  }
  // The run went through every kind of step.
  EXPECT_GT(refused, 20);
  EXPECT_GT(undone, 20);
  EXPECT_GT(redone, 10);
  EXPECT_GT(coalesced, 10);
}

TEST(EditHistory, ARefusedEditLeavesNoStepAndKeepsRedo) {
  Project live = recorded_take();
  UndoHistory history;
  std::optional<mirel_zoom::CameraPath> path;
  std::shared_ptr<const mirel_zoom::edit::ProjectPointerTrail> trail;
  const TakeDocument take{live, history, path, trail};
  ASSERT_TRUE(apply_edit(take, "", CameraPathAfter::Kept, [](Project& p) {
    add_cut(p, 1, 2);
    return Status{};
  }));
  ASSERT_TRUE(undo_step(take));
  const Project before = live;
  // A change that refuses after it began changing the document.
  auto refused = apply_edit(take, "", CameraPathAfter::Rebuilt, [](Project& p) -> Status {
    p.zooms.clear();
    add_cut(p, 3, 4);
    return delete_cut(p, 9);
  });
  EXPECT_EQ(refused.error(), "no such cut");
  EXPECT_EQ(live, before);
  EXPECT_EQ(history.undo_depth(), 0u);
  EXPECT_TRUE(redo_step(take));
  ASSERT_EQ(live.cuts.size(), 1u);
}

TEST(EditHistory, ThePathIsPlannedAgainOverTheTrailOfTheDocumentsOwnEvents) {
  Project live = recorded_take();
  UndoHistory history;
  std::optional<mirel_zoom::CameraPath> path;
  std::shared_ptr<const mirel_zoom::edit::ProjectPointerTrail> trail;
  const TakeDocument take{live, history, path, trail};
  rebuild_camera_path(take);
  const auto first = trail;
  const auto path_of = [](const Project& p) { return mirel_zoom::edit::plan_project_camera_path(p).samples; };
  const auto same = [](const std::vector<mirel_zoom::CameraSample>& a, const std::vector<mirel_zoom::CameraSample>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) {
             return x.x == y.x && x.y == y.y && x.zoom == y.zoom;
           });
  };
  ASSERT_TRUE(same(path->samples, path_of(live)));

  // A zoom edit and its undo reuse the trail.
  ASSERT_TRUE(apply_edit(take, "", CameraPathAfter::Rebuilt, [](Project& p) {
    p.zooms.push_back({2, 6, 2.5, {}, 0.1, mirel_project::ZoomStyle::Snappy});
    return Status{};
  }));
  EXPECT_EQ(trail, first);
  EXPECT_TRUE(same(path->samples, path_of(live)));
  ASSERT_TRUE(undo_step(take));
  EXPECT_TRUE(same(path->samples, path_of(live)));

  // Other events (a copy in other storage, fewer of them), another pointer half-life or frame rate:
  // the trail is planned again.
  const struct {
    const char* what;
    std::function<void(Project&)> change;
  } cases[] = {
      {"copied events", [](Project& p) { p.events = std::vector(p.events); }},
      {"fewer events", [](Project& p) { p.events.resize(p.events.size() / 2); }},
      {"pointer half-life", [](Project& p) { p.zoom_config.hl_cursor *= 3; }},
      {"frame rate", [](Project& p) { p.source.fps = 12; }},
  };
  for (const auto& c : cases) {
    const auto before = trail;
    c.change(live);
    live.zooms = {{1, 15, 3.0, {}, 0.0, mirel_project::ZoomStyle::Smooth}};
    rebuild_camera_path(take);
    EXPECT_NE(trail, before) << c.what;
    EXPECT_TRUE(same(path->samples, path_of(live))) << c.what;
  }
}

}  // namespace
}  // namespace tarno_lib::edits
