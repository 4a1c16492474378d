#include "tarno_lib/session/take_storage.h"

#include <gtest/gtest.h>

#include "mirel_project/project_file.h"
#include "mirel_testing/support.h"
#include "tarno_lib/engine/testing/test_engine.h"
#include "tarno_lib/frame_store/frame_store_writer.h"
#include "tarno_lib/frame_store/test_frames.h"

namespace tarno_lib::session {
namespace {

namespace fs = std::filesystem;
using mirel_testing::TempDir;

std::shared_ptr<frame_store::FrameStore> store_of(const fs::path& dir, uint32_t frames) {
  auto writer = frame_store::create(dir);
  EXPECT_TRUE(writer) << writer.error();
  for (uint32_t i = 0; i < frames; ++i)
    EXPECT_TRUE(frame_store::append_frame(*writer, frame_store::testing::pattern_frame(32, 24, i, 100 + i)));
  auto store = frame_store::finish(std::move(*writer));
  EXPECT_TRUE(store) << store.error();
  return *store;
}

TEST(TakeStorage, InstallingATakeSetsItsFolderAndAnswersItsSummary) {
  TempDir dir;
  auto core = tarno_lib::testing::test_engine();
  mirel_project::Project project;
  project.source.duration = 2.5;
  project.source.fps = 30;
  project.zooms.resize(2);
  const uint64_t before = core->take.generation();
  RecordingSummary summary = install_take(*core, {project, store_of(dir.path(), 3), dir.path(), 100});
  EXPECT_EQ(summary_json(summary), R"({"duration":2.5,"frames":3,"zooms":2,"warning":null,"warnings":[]})");
  EXPECT_NE(core->take.generation(), before);
  EXPECT_EQ(core->take_dir.get(), dir.path());
  auto locked = core->take.lock();
  ASSERT_TRUE(locked.take());
  EXPECT_EQ(locked.take()->project, project);
  EXPECT_EQ(locked.take()->start_tick, 100);
  EXPECT_TRUE(locked.take()->camera_path);
  EXPECT_FALSE(locked.take()->undo);
}

TEST(TakeStorage, PersistingEditsReplacesTheProjectThroughATemporaryFile) {
  TempDir dir;
  auto core = tarno_lib::testing::test_engine();
  EXPECT_EQ(persist_edits(*core).error(), "#no-recording");

  mirel_project::Project project;
  project.source.duration = 4;
  install_take(*core, {project, store_of(dir.path(), 1), dir.path(), 0});
  ASSERT_TRUE(mirel_project::save_project_file(dir / "project.json", project));
  core->take.lock().take()->project.show_clicks = true;  // an edit

  ASSERT_TRUE(persist_edits(*core));
  auto saved = mirel_project::load_project_file(dir / "project.json");
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_TRUE(saved->show_clicks);
  EXPECT_FALSE(fs::exists(dir / "project.json.tmp"));

  core->take_dir.set(std::nullopt);
  EXPECT_EQ(persist_edits(*core).error(), "#no-recording");
}

// A file that cannot be written or renamed leaves the old document as it was (as root a read-only
// folder is no obstacle, so a folder stands in the way instead).
TEST(TakeStorage, AFailedSaveAnswersAutosaveAndKeepsTheOldDocument) {
  for (const char* blocker : {"project.json.tmp", "project.json/x"}) {
    SCOPED_TRACE(blocker);
    TempDir dir;
    auto core = tarno_lib::testing::test_engine();
    install_take(*core, {mirel_project::Project{}, store_of(dir.path(), 1), dir.path(), 0});
    const bool blocks_rename = std::string_view(blocker) == "project.json/x";
    if (!blocks_rename) mirel_testing::write_file(dir / "project.json", "old");
    fs::create_directories(dir / blocker);
    auto saved = persist_edits(*core);
    ASSERT_FALSE(saved);
    EXPECT_TRUE(saved.error().starts_with("autosave: ")) << saved.error();
    if (!blocks_rename) {
      EXPECT_EQ(mirel_testing::read_file(dir / "project.json"), "old");
    }
    EXPECT_TRUE(fs::is_directory(dir / blocker));
  }
}

}  // namespace
}  // namespace tarno_lib::session
