#include "tarno_lib/session/recording.h"

#include "recording_rig.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <mutex>

#include <nlohmann/json.hpp>

#include "mirel_camera/synthetic_backend.h"
#include "mirel_project/project_file.h"
#include "mirel_testing/support.h"
#include "tarno_lib/engine/camera_preview.h"
#include "tarno_lib/engine/devices.h"
#include "tarno_lib/engine/testing/test_engine.h"
#include "tarno_lib/frame_store/frame_store.h"
#include "tarno_lib/frame_store/test_frames.h"
#include "tarno_lib/session/writer_thread.h"

namespace tarno_lib::session {
namespace {

namespace fs = std::filesystem;
using namespace testing;
using namespace std::chrono_literals;

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 0777;
}

TEST(Recording, ATakeFromStartToTheOpenProject) {
  Rig rig;
  rig.core->dnd = true;
  ASSERT_TRUE(rig.start());
  EXPECT_TRUE(rig.core->recording_active);
  EXPECT_EQ(rig.dnd_applied, 1);
  const fs::path take_dir = rig.recovery() / "1000";
  EXPECT_EQ(rig.core->take_dir.get(), take_dir);
  EXPECT_EQ(mode_of(take_dir), 0700u);
  EXPECT_EQ(mode_of(take_dir / "project.json"), 0600u);
  EXPECT_FALSE(fs::exists(take_dir / "audio.json"));
  EXPECT_EQ(start_recording(*rig.core, rig.sources()).error(), "already recording");

  rig.frames(31);
  rig.ticks = kStart + kFreq / 3;
  ASSERT_TRUE(set_record_paused(*rig.core, true));
  rig.ticks = kStart + kFreq / 2;
  ASSERT_TRUE(set_record_paused(*rig.core, true));  // already paused: no new interval
  rig.ticks = kStart + kFreq * 2 / 3;
  ASSERT_TRUE(set_record_paused(*rig.core, false));
  ASSERT_TRUE(set_record_paused(*rig.core, false));
  rig.ticks = kStart + kFreq;  // the stop

  auto summary = finish_recording(*rig.core);
  ASSERT_TRUE(summary) << summary.error();
  EXPECT_EQ(summary->frames, 31u);
  EXPECT_DOUBLE_EQ(summary->duration, 1.0);
  EXPECT_EQ(summary->warning, std::nullopt);
  EXPECT_TRUE(rig.screen.stopped);
  EXPECT_EQ(rig.dnd_restored, 1);
  EXPECT_FALSE(rig.core->recording_active);
  EXPECT_EQ(summary_json(*summary), R"({"duration":1.0,"frames":31,"zooms":0,"warning":null,"warnings":[]})");

  auto project = mirel_project::load_project_file(take_dir / "project.json");
  ASSERT_TRUE(project) << project.error();
  EXPECT_EQ(project->source.width, 32u);
  EXPECT_EQ(project->source.fps, 31.0);
  ASSERT_EQ(project->cuts.size(), 1u);
  EXPECT_NEAR(project->cuts[0].start, 1.0 / 3, 1e-9);
  EXPECT_NEAR(project->cuts[0].end, 2.0 / 3, 1e-9);
  EXPECT_EQ(mode_of(take_dir / "project.json"), 0600u);

  auto take = rig.core->take.copy([](const Take& t) { return std::pair(t.project, t.frames->size()); });
  ASSERT_TRUE(take);
  EXPECT_EQ(take->value.first, *project);
  EXPECT_EQ(take->value.second, 31u);

  EXPECT_EQ(finish_recording(*rig.core).error(), "not recording");
  EXPECT_EQ(set_record_paused(*rig.core, true).error(), "not recording");
}

// Each pause and resume reaches the take's folder at once, so a take that never finishes keeps them.
TEST(Recording, PausesReachTheTakeFolderAsTheyHappen) {
  Rig rig;
  ASSERT_TRUE(rig.start());
  const fs::path pauses = rig.recovery() / "1000" / kPausesFileName;
  EXPECT_FALSE(fs::exists(pauses));
  auto kept = [&] { return parse_pauses(mirel_testing::read_file(pauses)); };
  rig.ticks = kStart + kFreq;
  ASSERT_TRUE(set_record_paused(*rig.core, true));
  EXPECT_EQ(kept(), (std::vector<PauseInterval>{{kStart + kFreq, std::nullopt}}));
  EXPECT_EQ(mode_of(pauses), 0600u);
  rig.ticks = kStart + 2 * kFreq;
  ASSERT_TRUE(set_record_paused(*rig.core, false));
  rig.ticks = kStart + 3 * kFreq;
  ASSERT_TRUE(set_record_paused(*rig.core, true));
  EXPECT_EQ(kept(),
            (std::vector<PauseInterval>{{kStart + kFreq, kStart + 2 * kFreq}, {kStart + 3 * kFreq, std::nullopt}}));
  rig.frames(1);
  ASSERT_TRUE(finish_recording(*rig.core));
}

// A still screen sends its picture once and then an unchanged entry a slot: the take lasts from its
// start to its stop, not to its last picture, and every slot has its entry.
TEST(Recording, AStillScreenTakeLastsFromItsStartToItsStop) {
  Rig rig;
  ASSERT_TRUE(rig.start());
  rig.screen.frame(0, kStart + kFreq / 100);
  for (int slot = 1; slot < 270; ++slot) {
    mirel_capture::CapturedFrame still =
        mirel_capture::CapturedFrame::unchanged_at(kStart + kFreq / 100 + slot * kFreq / 30, 32, 16);
    ASSERT_EQ(rig.screen.sender.try_send(still), mirel_capture::SendResult::Sent);
    if (slot % 50 == 0) wait_for_index(rig.core->take_dir.get().value(), slot + 1);
  }
  rig.ticks = kStart + 9 * kFreq;
  auto summary = finish_recording(*rig.core);
  ASSERT_TRUE(summary) << summary.error();
  EXPECT_DOUBLE_EQ(summary->duration, 9.0);
  EXPECT_EQ(summary->frames, 270u);
  auto project = mirel_project::load_project_file(rig.recovery() / "1000" / "project.json");
  ASSERT_TRUE(project) << project.error();
  EXPECT_DOUBLE_EQ(project->source.duration, 9.0);
  EXPECT_DOUBLE_EQ(project->source.fps, 30.0);
}

TEST(Recording, AStartClosesTheOpenTakeAndKeepsItsFolder) {
  Rig rig;
  for (const char* old : {"10", "20", "30"}) fs::create_directories(rig.recovery() / old);
  rig.core->take_dir.set(rig.recovery() / "10");
  tarno_lib::testing::open_take(*rig.core, {});
  ASSERT_TRUE(rig.start());
  EXPECT_FALSE(rig.core->take.has_take());
  std::vector<std::string> left;
  for (const fs::path& p : list_sessions(rig.recovery())) left.push_back(p.filename().string());
  EXPECT_EQ(left, (std::vector<std::string>{"1000", "30", "10"}));
  rig.frames(1);
  ASSERT_TRUE(finish_recording(*rig.core));
}

TEST(Recording, TooLittleDiskRefusesTheStartAndChangesNothing) {
  Rig rig;
  rig.free_space = 1'000'000'000;
  fs::create_directories(rig.recovery() / "10");
  fs::create_directories(rig.recovery() / "20");
  auto started = rig.start();
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), R"(#disk-too-low {"free":"1.0 GB","mbps":59,"need":"2.1 GB"})");
  EXPECT_EQ(list_sessions(rig.recovery()).size(), 2u);
  EXPECT_FALSE(rig.core->recording_active);
  EXPECT_FALSE(rig.screen.request);
  // Then it starts once there is room, and a low-space warning travels to the finish.
  rig.free_space = 5'000'000'000;
  ASSERT_TRUE(rig.start());
  rig.frames(3);
  auto summary = finish_recording(*rig.core);
  ASSERT_TRUE(summary) << summary.error();
  EXPECT_EQ(summary->warning, R"(#disk-low {"free":"5.0 GB","minutes":1})");
}

// Every warning of a take reaches its summary, the weightiest first, which is also its one warning.
TEST(Recording, FinishWarningsInTheirOrder) {
  struct Case {
    const char* what;
    std::function<void(Rig&)> during;
    std::vector<std::string> warnings;
  } cases[] = {
      {"capture ended early",
       [](Rig& r) {
         r.frames(5);
         r.screen.end();
         wait_for_index(r.recovery() / "1000", 5);
       },
       {R"(#capture-ended-early {"frames":5})"}},
      {"dropped frames",
       [](Rig& r) {
         r.frames(40);
         r.screen.dropped = 31;
       },
       {R"(#capture-dropped-frames {"dropped":31,"pct":"43.7"})"}},
      {"ended early, then dropped",
       [](Rig& r) {
         r.frames(5);
         r.screen.dropped = 31;
         r.screen.end();
         wait_for_index(r.recovery() / "1000", 5);
       },
       {R"(#capture-ended-early {"frames":5})", R"(#capture-dropped-frames {"dropped":31,"pct":"86.1"})"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    ASSERT_TRUE(rig.start());
    c.during(rig);
    auto summary = finish_recording(*rig.core);
    ASSERT_TRUE(summary) << summary.error();
    EXPECT_EQ(summary->warnings, c.warnings);
    EXPECT_EQ(summary->warning, c.warnings.front());
  }
}

// Storing stops (the disk is low): the page hears it at once, the folder keeps the mark of it, and
// the take ends at its last stored frame, not at the stop.
TEST(Recording, ATakeWhoseStoringStopsEndsThereAndSaysSoAsItHappens) {
  Rig rig;
  RecordingSources sources = rig.sources();
  auto free = std::make_shared<std::atomic<uint64_t>>(uint64_t(1) << 40);
  sources.free_disk_space = [free](const fs::path&) { return std::optional<uint64_t>(free->load()); };
  std::mutex told_lock;
  std::vector<std::string> told;
  sources.on_warning = [&](const std::string& warning) {
    std::lock_guard lock(told_lock);
    told.push_back(warning);
  };
  ASSERT_TRUE(start_recording(*rig.core, sources));
  const fs::path take = rig.recovery() / "1000";
  rig.frames(60);
  wait_for_index(take, 60);
  free->store(300ull << 20);
  rig.frames(60, 60);  // the 120th is the next measure's: storing stops there
  const std::string cut = R"(#disk-cut-short {"frames":119,"reason":"low on space, ~300 MB left"})";
  auto heard = [&] {
    std::lock_guard lock(told_lock);
    return told;
  };
  for (int i = 0; i < 500 && (heard().empty() || !fs::exists(take / kCutFileName)); ++i)
    std::this_thread::sleep_for(10ms);
  rig.frames(30, 120);
  EXPECT_EQ(heard(), std::vector<std::string>{cut}) << "told while the take runs";
  auto mark = nlohmann::json::parse(mirel_testing::read_file(take / kCutFileName));
  EXPECT_EQ(mark["tick"], kStart + 118 * kFreq / 30);
  rig.ticks = kStart + 10 * kFreq;  // stopped 10 s in
  auto summary = finish_recording(*rig.core);
  ASSERT_TRUE(summary) << summary.error();
  EXPECT_EQ(summary->frames, 119u);
  EXPECT_NEAR(summary->duration, 118.0 / 30, 1e-6);
  EXPECT_EQ(summary->warnings, std::vector<std::string>{cut});
}

TEST(Recording, ATakeWithoutItsPointerAndKeysSaysSo) {
  Rig rig;
  rig.input_error = "input recording unavailable: the X server has no RECORD extension";
  ASSERT_TRUE(rig.start());
  rig.frames(5);
  auto summary = finish_recording(*rig.core);
  ASSERT_TRUE(summary) << summary.error();
  EXPECT_EQ(summary->warning,
            R"(#input-not-recorded {"detail":"input recording unavailable: the X server has no RECORD extension"})");
}

TEST(Recording, NoFramesFailsTheFinishAndOpensNoTake) {
  Rig rig;
  ASSERT_TRUE(rig.start());
  auto summary = finish_recording(*rig.core);
  ASSERT_FALSE(summary);
  EXPECT_EQ(summary.error(), "#capture-no-frames");
  EXPECT_FALSE(rig.core->take.has_take());
  EXPECT_FALSE(rig.core->recording_active);
  EXPECT_TRUE(fs::exists(rig.recovery() / "1000" / "frames.raw"));
  EXPECT_EQ(finish_recording(*rig.core).error(), "not recording");
}

TEST(Recording, AProjectThatCannotBeSavedIsReportedNotHidden) {
  Rig rig;
  ASSERT_TRUE(rig.start());
  rig.frames(2);
  // Something now stands where project.json goes.
  const fs::path project = rig.recovery() / "1000" / "project.json";
  fs::remove(project);
  fs::create_directories(project / "blocked");
  auto summary = finish_recording(*rig.core);
  ASSERT_TRUE(summary) << summary.error();
  ASSERT_TRUE(summary->warning);
  EXPECT_TRUE(summary->warning->starts_with("#project-not-saved {\"detail\":")) << *summary->warning;
  EXPECT_TRUE(rig.core->take.has_take());
}

TEST(Recording, TheCameraIsRecordedIntoTheTakeWithItsOverlay) {
  Rig rig;
  rig.core->camera.set({std::nullopt, true});
  ASSERT_TRUE(rig.start());
  const fs::path take_dir = rig.recovery() / "1000";
  EXPECT_TRUE(fs::exists(take_dir / "camera.json"));
  EXPECT_EQ(mirel_testing::read_file(take_dir / "camera.json"), R"({"freq":1000000000,"start_qpc":5000000000})");
  // Wait until the synthetic camera has written pictures (it delivers one every 5 ms).
  for (int i = 0; i < 400 && rig.cameras->record().frames_delivered < 5; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  rig.frames(3);
  auto summary = finish_recording(*rig.core);
  ASSERT_TRUE(summary) << summary.error();
  EXPECT_EQ(summary->warning, std::nullopt);
  auto project = mirel_project::load_project_file(take_dir / "project.json");
  ASSERT_TRUE(project);
  ASSERT_TRUE(project->camera);
  EXPECT_EQ(project->camera->corner, mirel_project::CameraCorner::top_left);
}

TEST(Recording, ACameraThatCannotStartLeavesAWarningAndTheTakeGoesOn) {
  Rig rig;
  rig.core->camera.set({std::string("no-such-camera"), true});
  rig.cameras = std::make_shared<mirel_camera::SyntheticBackend>(std::vector<mirel_camera::SyntheticCamera>{});
  rig.core = tarno_lib::testing::test_engine(nullptr, EngineDevices{.camera = rig.cameras});
  rig.core->camera.set({std::string("no-such-camera"), true});
  ASSERT_TRUE(rig.start());
  EXPECT_FALSE(fs::exists(rig.recovery() / "1000" / "camera.json"));
  rig.frames(2);
  auto summary = finish_recording(*rig.core);
  ASSERT_TRUE(summary) << summary.error();
  ASSERT_TRUE(summary->warning);
  EXPECT_TRUE(summary->warning->starts_with("#camera-failed {\"detail\":")) << *summary->warning;
}

TEST(Recording, ThePreviewCameraOfTheSameDeviceIsTakenOver) {
  Rig rig;
  rig.core->camera.set({std::string("cam-a"), true});
  ASSERT_TRUE(engine::set_camera_preview(*rig.core, true));
  ASSERT_TRUE(rig.core->camera_preview.get());
  ASSERT_TRUE(rig.start());
  EXPECT_FALSE(rig.core->camera_preview.get());
  rig.frames(2);
  ASSERT_TRUE(finish_recording(*rig.core));
}

TEST(Recording, TheRegionIsCroppedInTheCapturedImage) {
  struct Case {
    const char* what;
    std::optional<CaptureRegion> region;
    std::optional<WindowTarget> window;
    std::optional<MonitorTarget> monitor;
    std::optional<mirel_capture::CaptureRegion> crop;
    int32_t origin_x, origin_y;
    std::optional<std::string> error;
  } cases[] = {
      {"primary display", std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0, 0, {}},
      {"display region",
       CaptureRegion{100, 50, 640, 480},
       std::nullopt,
       MonitorTarget{"B", 1920, 0, 1280, 1024},
       mirel_capture::CaptureRegion{100, 50, 640, 480},
       1920,
       0,
       {}},
      // The region was drawn on display B; the window sits at (2000, 100) on it.
      {"window region",
       CaptureRegion{100, 150, 400, 300},
       WindowTarget{7, 2000, 100, 800, 600},
       MonitorTarget{"B", 1920, 0, 1280, 1024},
       mirel_capture::CaptureRegion{20, 50, 400, 300},
       2000,
       100,
       {}},
      {"window region cut to the window",
       CaptureRegion{0, 0, 200, 200},
       WindowTarget{7, 2000, 100, 800, 600},
       MonitorTarget{"B", 1920, 0, 1280, 1024},
       mirel_capture::CaptureRegion{0, 0, 120, 100},
       2000,
       100,
       {}},
      {"window region outside the window", CaptureRegion{0, 0, 50, 50}, WindowTarget{7, 2000, 100, 800, 600},
       MonitorTarget{"B", 1920, 0, 1280, 1024}, std::nullopt, 0, 0,
       "capture region 50×50 at (0, 0) lies outside the chosen window"},
      {"window without region",
       std::nullopt,
       WindowTarget{7, -300, 20, 800, 600},
       std::nullopt,
       std::nullopt,
       -300,
       20,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto plan = plan_capture(c.region, c.window, c.monitor);
    if (c.error) {
      ASSERT_FALSE(plan);
      EXPECT_EQ(plan.error(), *c.error);
      continue;
    }
    ASSERT_TRUE(plan) << plan.error();
    EXPECT_EQ(plan->crop, c.crop);
    EXPECT_EQ(plan->geometry.origin_x, c.origin_x);
    EXPECT_EQ(plan->geometry.origin_y, c.origin_y);
    EXPECT_EQ(plan->window, c.window.has_value());
  }
  // The start hands the crop to the capture.
  Rig rig;
  rig.core->region.set(CaptureRegion{4, 2, 16, 8});
  ASSERT_TRUE(rig.start());
  ASSERT_TRUE(rig.screen.request);
  EXPECT_EQ(rig.screen.request->region, (mirel_capture::CaptureRegion{4, 2, 16, 8}));
  rig.screen.frame(0, kStart, 16, 8);
  auto summary = finish_recording(*rig.core);
  ASSERT_TRUE(summary) << summary.error();
}

}  // namespace
}  // namespace tarno_lib::session
