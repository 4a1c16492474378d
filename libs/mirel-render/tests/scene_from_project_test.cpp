#include <gtest/gtest.h>

#include "mirel_project/project_file.h"
#include "mirel_render/scene_from_project.h"

TEST(SceneFromProject, EveryRecordTheSceneReadsComesFromTheDocument) {
  auto project = mirel_project::load_project_file(std::string(TARNO_SOURCE_DIR) +
                                                  "/libs/mirel-project/tests/golden/full_project.json");
  ASSERT_TRUE(project.has_value()) << project.error();
  const auto scene = mirel_render::scene_project_from(*project);
  EXPECT_EQ(scene.source_width, project->source.width);
  ASSERT_EQ(scene.events.size(), project->events.size());
  for (size_t i = 0; i < scene.events.size(); ++i) EXPECT_EQ(scene.events[i].t, project->events[i].t());
  EXPECT_EQ(scene.texts.size(), project->texts.size());
  EXPECT_EQ(scene.arrows.size(), project->arrows.size());
  EXPECT_EQ(scene.highlights.size(), project->highlights.size());
  ASSERT_EQ(scene.strokes.size(), project->strokes.size());
  EXPECT_EQ(scene.strokes[0].points.size(), project->strokes[0].points.size());
  EXPECT_EQ(scene.key_taps.size(), project->key_taps.size());
  EXPECT_EQ(scene.captions.size(), project->captions.size());
  ASSERT_TRUE(scene.crop.has_value());
  EXPECT_EQ(scene.crop->w, 0.5);
  EXPECT_EQ(scene.aspect, mirel_render::Aspect::Portrait);
  ASSERT_TRUE(scene.camera.has_value());
  EXPECT_EQ(scene.camera->corner, mirel_render::CameraCorner::TopLeft);
  EXPECT_EQ(scene.camera->shape, mirel_render::CameraShape::Wide);
  EXPECT_FALSE(scene.camera->visible);
  EXPECT_TRUE(scene.caption_style.top);
  EXPECT_TRUE(scene.caption_style.show_translation);
  EXPECT_EQ(scene.texts[0].color.r, project->texts[0].color.r);
  EXPECT_EQ(scene.highlights[0].range.fade_out, project->highlights[0].range.fade_out);
}
