#include "tarno_lib/captions/caption_edits.h"

#include <gtest/gtest.h>

#include "tarno_lib/edits/undo_history.h"
#include "tarno_lib/engine/engine_core.h"
#include "tarno_lib/runtime.h"

namespace tarno_lib::captions {
namespace {

using mirel_project::Caption;
using mirel_project::Project;

Project project_of(double duration, std::vector<std::pair<double, double>> ranges = {}) {
  Project p;
  p.source.duration = duration;
  uint32_t id = 1;
  for (auto [s, e] : ranges) p.captions.push_back(Caption{id++, "c", {s, e, 0.5, 0.5}, std::nullopt});
  return p;
}

TEST(AddCaption, EndsBeforeTheNextCaptionButNeverBeforeAFifthOfASecond) {
  struct Case {
    const char* name;
    Project project;
    double t;
    double end;
    uint32_t id;
  };
  const Case cases[] = {
      {"first caption", project_of(60), 1.0, 3.0, 1},
      {"a caption at 6 limits it", project_of(60, {{6.0, 7.0}}), 5.0, 6.0, 2},
      {"one at 5.1 is not after t + 0.2", project_of(60, {{5.1, 5.5}}), 5.0, 7.0, 2},
      {"the take's end limits it", project_of(10), 9.0, 10.0, 1},
      {"but never below t + 0.2, even past the end", project_of(10), 9.95, 10.15, 1},
  };
  for (Case c : cases) {
    EXPECT_EQ(add_caption(c.project, c.t, "new"), c.id) << c.name;
    const auto it = std::find_if(c.project.captions.begin(), c.project.captions.end(),
                                 [&](const Caption& x) { return x.id == c.id; });
    ASSERT_NE(it, c.project.captions.end());
    EXPECT_NEAR(it->range.end, c.end, 1e-9) << c.name;
    EXPECT_EQ(it->range.start, c.t);
  }
  // After the highest id is deleted, its id comes back.
  Project p = project_of(60, {{1, 2}, {3, 4}});
  ASSERT_TRUE(delete_caption(p, 2));
  EXPECT_EQ(add_caption(p, 5, "again"), 2u);
}

TEST(SetCaptionRange, ClampsToTheTakeAndKeepsTheListSorted) {
  const std::tuple<double, double, double, double, double> cases[] = {
      // duration, start, end -> start, end
      {10, -3, 0.02, 0, 0.1}, {10, 12, 10, 9.9, 10}, {10, 12, 3, 9.9, 10}, {0.05, 1, 0, 0, 0.1}, {10, 4, 2, 4, 4.1},
  };
  for (auto [d, s, e, want_s, want_e] : cases) {
    Project p = project_of(d, {{0, 1}});
    ASSERT_TRUE(set_caption_range(p, 1, s, e));
    EXPECT_NEAR(p.captions[0].range.start, want_s, 1e-9);
    EXPECT_NEAR(p.captions[0].range.end, want_e, 1e-9);
    EXPECT_EQ(p.captions[0].range.fade_in, 0.0);
    EXPECT_EQ(p.captions[0].range.fade_out, 0.0);
  }
  Project p = project_of(60, {{1, 2}, {3, 4}, {5, 6}});
  ASSERT_TRUE(set_caption_range(p, 3, 0.5, 0.9));
  EXPECT_EQ(p.captions[0].id, 3u);
  EXPECT_EQ(set_caption_range(p, 9, 1, 2).error(), "no such caption");
}

TEST(CaptionEdits, TextDeleteClearAndStyle) {
  Project p = project_of(60, {{1, 2}, {3, 4}});
  p.captions.push_back(Caption{2, "twin", {5, 6}, std::nullopt});
  ASSERT_TRUE(set_caption_text(p, 1, ""));
  EXPECT_EQ(p.captions[0].text, "");
  EXPECT_EQ(set_caption_text(p, 7, "x").error(), "no such caption");
  ASSERT_TRUE(delete_caption(p, 2));  // both captions with id 2
  EXPECT_EQ(p.captions.size(), 1u);
  EXPECT_EQ(delete_caption(p, 2).error(), "no such caption");
  clear_captions(p);
  EXPECT_TRUE(p.captions.empty());

  mirel_project::CaptionStyle style;
  style.size = 0.2f;
  set_caption_style(p, style);
  EXPECT_FLOAT_EQ(p.caption_style.size, 0.09f);
  style.size = 0.01f;
  style.show_translation = true;
  set_caption_style(p, style);
  EXPECT_FLOAT_EQ(p.caption_style.size, 0.025f);
  EXPECT_TRUE(p.caption_style.show_translation);
}

class CaptionOps : public ::testing::Test {
 protected:
  void SetUp() override {
    Take take;
    take.project = project_of(60, {{1, 2}, {3, 4}});
    core.take.install(std::move(take));
  }
  size_t undo_depth() {
    auto locked = core.take.lock();
    return locked.take()->undo ? locked.take()->undo->undo_depth() : 0;
  }
  EngineCore core{Runtime::create({.task_workers = 0, .job_workers = 0}), PreviewEndpoint{}, nullptr, 1};
};

TEST_F(CaptionOps, EditsOfOneCaptionMergeIntoOneUndoStep) {
  ASSERT_TRUE(set_caption_text(core, 1, "a"));
  ASSERT_TRUE(set_caption_text(core, 1, "ab"));
  ASSERT_TRUE(set_caption_text(core, 1, "abc"));
  EXPECT_EQ(undo_depth(), 1u);
  ASSERT_TRUE(set_caption_text(core, 2, "z"));
  EXPECT_EQ(undo_depth(), 2u);
  ASSERT_TRUE(clear_captions(core));
  ASSERT_TRUE(clear_captions(core));  // an empty label never merges
  EXPECT_EQ(undo_depth(), 4u);
  EXPECT_EQ(delete_caption(core, 1).error(), "no such caption");
  EXPECT_EQ(undo_depth(), 4u);  // a refused edit records nothing
  EXPECT_EQ(add_caption(core, 5, "new").value(), 1u);

  core.take.install(std::nullopt);
  EXPECT_EQ(set_caption_style(core, {}).error(), "#no-recording");
}

}  // namespace
}  // namespace tarno_lib::captions
