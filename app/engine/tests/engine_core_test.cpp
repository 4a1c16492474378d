#include "tarno_lib/engine/engine_core.h"

#include <gtest/gtest.h>

#include <fstream>

#include "mirel_testing/support.h"
#include "tarno_lib/engine/testing/test_engine.h"

namespace tarno_lib {
namespace {

namespace fs = std::filesystem;

struct Steps {
  std::vector<std::string> log;
  fs::path scratch;
  EngineDeps deps(std::optional<std::string> preview_error = std::nullopt) {
    EngineDeps d;
    d.start_preview = [this, preview_error](Runtime&) -> mirel_platform::Result<PreviewEndpoint> {
      log.push_back("preview");
      if (preview_error) return mirel_platform::fail_text(*preview_error);
      return PreviewEndpoint{41234, std::string(32, 'a'), nullptr};
    };
    d.scratch_dir = [this]() -> std::optional<fs::path> {
      log.push_back("scratch");
      return scratch;
    };
    d.create_compositor = [this]() -> mirel_platform::Result<std::unique_ptr<mirel_render::Compositor>> {
      log.push_back("compositor");
      return mirel_platform::fail_text("no usable adapter");
    };
    d.counter_frequency = [this] {
      log.push_back("frequency");
      return int64_t(0);
    };
    return d;
  }
};

class EngineNew : public ::testing::Test {
 protected:
  void SetUp() override {
    steps.scratch = fs::path(::testing::TempDir()) / ("scratch-" + std::to_string(::getpid()));
    fs::remove_all(steps.scratch);
  }
  void TearDown() override { fs::remove_all(steps.scratch); }
  Steps steps;
  std::shared_ptr<Runtime> runtime = Runtime::create({.task_workers = 0, .job_workers = 0});
};

TEST_F(EngineNew, RunsItsStepsInOrderAndStartsWithoutAGpu) {
  fs::create_directories(steps.scratch / "frames");
  std::ofstream(steps.scratch / "frames" / "frames.raw") << "left over";
  auto core = engine_new(runtime, steps.deps());
  ASSERT_TRUE(core) << core.error();
  EXPECT_EQ(steps.log, (std::vector<std::string>{"preview", "scratch", "compositor", "frequency"}));
  EXPECT_FALSE(fs::exists(steps.scratch));
  EXPECT_FALSE((*core)->compositor);
  EXPECT_EQ((*core)->qpc_freq, 1);  // a frequency of 0 is taken as 1
  EXPECT_EQ((*core)->preview.port, 41234);
  EXPECT_EQ((*core)->runtime, runtime);
}

TEST_F(EngineNew, APreviewServerThatCannotStartFailsTheEngineBeforeAnythingElse) {
  fs::create_directories(steps.scratch);
  auto core = engine_new(runtime, steps.deps("Address already in use (os error 98)"));
  ASSERT_FALSE(core);
  EXPECT_EQ(core.error(), "preview server: Address already in use (os error 98)");
  EXPECT_EQ(steps.log, std::vector<std::string>{"preview"});
  EXPECT_TRUE(fs::exists(steps.scratch));

  auto engine = std::make_shared<Engine>();
  engine_thread(engine, runtime, engine_factory(steps.deps("Address already in use (os error 98)")));
  EXPECT_EQ(engine->ready().error(), "engine failed to start: preview server: Address already in use (os error 98)");
}

TEST_F(EngineNew, AScratchLinkIsRemovedAndItsTargetKept) {
  const fs::path target = steps.scratch.string() + "-target";
  fs::create_directories(target);
  std::ofstream(target / "keep") << "mine";
  fs::create_directory_symlink(target, steps.scratch);
  ASSERT_TRUE(engine_new(runtime, steps.deps()));
  EXPECT_FALSE(fs::exists(fs::symlink_status(steps.scratch)));
  EXPECT_TRUE(fs::exists(target / "keep"));
  fs::remove_all(target);
  // An absent scratch folder is no error either.
  EXPECT_TRUE(engine_new(runtime, steps.deps()));
}

// The recovery folder is the checked one: when a link stands in its place, the start removes nothing
// through it.
TEST(RecoveryScratchDir, IsNoneWhenTheRecoveryFolderIsALink) {
  mirel_testing::TempDir home;
  mirel_testing::ScopedEnv cache("XDG_CACHE_HOME", (home / "cache").string());
  ASSERT_EQ(recovery_scratch_dir(), home / "cache" / "com.tarno.desktop" / "temp" / "tarno-recovery" / "scratch");
  fs::remove(home / "cache" / "com.tarno.desktop" / "temp" / "tarno-recovery");
  fs::create_directories(home / "mine" / "scratch");
  std::ofstream(home / "mine" / "scratch" / "keep") << "mine";
  fs::create_directory_symlink(home / "mine", home / "cache" / "com.tarno.desktop" / "temp" / "tarno-recovery");
  EXPECT_EQ(recovery_scratch_dir(), std::nullopt);
  EngineDeps deps;
  deps.scratch_dir = recovery_scratch_dir;
  ASSERT_TRUE(engine_new(Runtime::create({.task_workers = 0, .job_workers = 0}), deps));
  EXPECT_TRUE(fs::exists(home / "mine" / "scratch" / "keep"));
}

TEST(EngineCore, AFreshEngineHoldsTheInitialValues) {
  auto core = testing::test_engine();
  EXPECT_FALSE(core->take.has_take());
  EXPECT_EQ(core->take.copy([](const Take&) { return 0; }).error(), "#no-recording");
  EXPECT_EQ(core->fps.load(), 60u);
  EXPECT_TRUE(core->capture_cursor.load());
  EXPECT_FALSE(core->smooth_cursor.load());
  EXPECT_FALSE(core->dnd.load());
  EXPECT_FALSE(core->export_cancel.load());
  EXPECT_FALSE(core->captions_cancel->load());
  EXPECT_FALSE(core->recording_active.load());
  EXPECT_EQ(core->zoom_amount.get(), 1.8);
  EXPECT_EQ(core->take_defaults.get(), (TakeDefaults{false, false, "none", false}));
  EXPECT_EQ(core->audio.get(), AudioSettings{});
  EXPECT_EQ(core->camera.get(), CameraSettings{});
  EXPECT_FALSE(core->region.get() || core->monitor.get() || core->window.get() || core->take_dir.get());
  EXPECT_FALSE(core->recording.get() || core->mic_check.get() || core->camera_preview.get());
  EXPECT_FALSE(core->backdrop_key.get());
  EXPECT_EQ(core->qpc_freq, 1'000'000'000);
  EXPECT_TRUE(core->preview.token.empty());
}

}  // namespace
}  // namespace tarno_lib
