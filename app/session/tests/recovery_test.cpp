#include "tarno_lib/session/recovery.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "mirel_audio/wav.h"
#include "mirel_camera/camera_track_writer.h"
#include "mirel_camera/jpeg.h"
#include "storage_fixture.h"
#include "tarno_lib/engine/testing/test_engine.h"
#include "tarno_lib/session/take_project.h"
#include "tarno_lib/session/writer_thread.h"

namespace tarno_lib::session {
namespace {

namespace fs = std::filesystem;
using mirel_testing::read_file;
using mirel_testing::write_file;
using testing::StorageFolders;
using testing::write_take;

constexpr int64_t kSecond = 1'000'000'000;  // the test engine's counter frequency

void write_camera_track(const fs::path& folder, size_t frames) {
  auto writer = mirel_camera::CameraTrackWriter::create(folder / "camera.mcam");
  ASSERT_TRUE(writer);
  std::vector<uint8_t> pixels(4 * 2 * 4, 90);
  for (size_t i = 0; i < frames; ++i)
    ASSERT_TRUE(writer->write_frame(double(i), *mirel_camera::encode_jpeg(pixels, 4, 2)));
  ASSERT_TRUE(std::move(*writer).finish());
}

// Names and sizes: 17, +12 and 099 are take folders (99, 17, 12), "scratch" is the scratch folder,
// a file and a link to a folder of the user's are neither; clearing keeps the open take's folder,
// the link and what it points to.
TEST(RecoveryStorage, MeasuresAndClearsOnlyTakeFoldersAndScratchKeepingTheOpenTake) {
  StorageFolders folders;
  const fs::path& r = folders.recovery;
  EXPECT_EQ(recovery_storage_json(recovery_storage()), R"({"bytes":0,"sessions":0})");

  mirel_testing::TempDir users;
  write_file(users / "precious.txt", std::string(1000, 'u'));
  for (const char* name : {"17", "+12", "099", "scratch"}) fs::create_directory(r / name);
  write_file(r / "17" / "a", std::string(10, 'a'));
  fs::create_directory(r / "17" / "sub");
  write_file(r / "17" / "sub" / "b", std::string(20, 'b'));
  write_file(r / "+12" / "c", std::string(300, 'c'));
  write_file(r / "099" / "d", std::string(4000, 'd'));
  write_file(r / "scratch" / "e", std::string(50000, 'e'));
  write_file(r / "5", "12345");
  fs::create_directory_symlink(users.path(), r / "50");
  fs::create_directory_symlink(users.path(), r / "17" / "link");

  EXPECT_EQ(dir_size(r / "17"), 30u);
  EXPECT_EQ(recovery_storage_json(recovery_storage()), R"({"bytes":54335,"sessions":3})");

  auto core = tarno_lib::testing::test_engine();
  core->recording_active = true;
  EXPECT_EQ(clear_recovery_storage(*core).error(), kClearWhileRecording);
  EXPECT_TRUE(fs::exists(r / "099"));
  core->recording_active = false;

  core->take_dir.set(r / "+12");
  auto freed = clear_recovery_storage(*core);
  ASSERT_TRUE(freed) << freed.error();
  EXPECT_EQ(*freed, 30u + 4000 + 50000);
  EXPECT_TRUE(fs::exists(r / "+12" / "c"));
  for (const char* gone : {"17", "099", "scratch"}) EXPECT_FALSE(fs::exists(r / gone)) << gone;
  EXPECT_TRUE(fs::is_symlink(r / "50"));
  EXPECT_EQ(read_file(r / "5"), "12345");
  EXPECT_EQ(read_file(users / "precious.txt"), std::string(1000, 'u'));
  EXPECT_EQ(*clear_recovery_storage(*core), 0u);

  // The open take being an opened bundle keeps the scratch folder.
  fs::create_directory(r / "scratch");
  write_file(r / "scratch" / "e", "e");
  core->take_dir.set(r / "scratch");
  EXPECT_EQ(*clear_recovery_storage(*core), 300u);
  EXPECT_TRUE(fs::exists(r / "scratch" / "e"));
}

TEST(RecoveryStorage, ARecoveryFolderThatIsALinkIsNotUsed) {
  StorageFolders folders;
  mirel_testing::TempDir users;
  fs::create_directory(users / "17");
  write_file(users / "17" / "f", "data");
  fs::remove(folders.recovery);
  fs::create_directory_symlink(users.path(), folders.recovery);
  EXPECT_EQ(recovery_storage().sessions, 0u);
  auto core = tarno_lib::testing::test_engine();
  (void)clear_recovery_storage(*core);
  EXPECT_EQ(read_file(users / "17" / "f"), "data");
}

// The newest folder without project.json and the next with no frame are passed over.
TEST(RecoverSession, RecoversTheNewestUsableTakeAndThenTheNextOlderOne) {
  StorageFolders folders;
  const fs::path& r = folders.recovery;
  auto core = tarno_lib::testing::test_engine();
  EXPECT_EQ(recover_session(*core).error(), kNoRecoverableSession);
  EXPECT_FALSE(check_recovery(*core));

  mirel_project::Project crashed;  // as written at the start of a take: duration 0
  crashed.show_clicks = true;
  write_take(r / "100", crashed, {5 * kSecond, 5 * kSecond + kSecond / 2, 7 * kSecond});
  mirel_project::Project finished;
  finished.source = {.width = 32, .height = 24, .fps = 30, .duration = 9.5};
  write_take(r / "200", finished, {kSecond});
  write_take(r / "300", finished, {});
  testing::write_frames(r / "400", {kSecond});

  EXPECT_EQ(check_recovery(*core), 9.5);
  auto first = recover_session(*core);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(summary_json(*first), R"({"duration":9.5,"frames":1,"zooms":0,"warning":null,"warnings":[]})");
  EXPECT_EQ(core->take_dir.get(), r / "200");

  EXPECT_EQ(check_recovery(*core), 2.0);  // the first to the last frame
  auto second = recover_session(*core);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(core->take_dir.get(), r / "100");
  {
    auto locked = core->take.lock();
    const Take* take = locked.take();
    ASSERT_TRUE(take);
    EXPECT_TRUE(take->project.show_clicks);
    EXPECT_EQ(take->start_tick, 5 * kSecond);
    EXPECT_EQ(take->frames->size(), 3u);
    EXPECT_EQ(take->project.source, (mirel_project::SourceInfo{.width = 32, .height = 24, .fps = 1.5, .duration = 2}));
    EXPECT_TRUE(take->camera_path);
  }
  // The repairs stay in memory.
  EXPECT_EQ(mirel_project::load_project_file(r / "100" / "project.json")->source.duration, 0);
  // Only the open take's folder is passed over: the first one is offered again.
  EXPECT_EQ(check_recovery(*core), 9.5);
}

// An interrupted take lasts to its last entry, which every capture slot has; a sound that lags it by
// a moment does not make it longer. A store whose still stretch has no entries (a single frame, as
// takes were stored before) lasts as long as its sound, measured from the file's size since the
// header's length may not have been brought up to date.
TEST(RecoverSession, AnInterruptedTakeLastsToItsLastEntryOrToItsSoundWhenItsStillStretchHasNone) {
  struct Case {
    const char* name;
    std::vector<int64_t> entries;
    double sound_seconds;  // from 0.5 s after the first frame
    double length;
  };
  std::vector<int64_t> slots;
  for (int64_t i = 0; i <= 90; ++i) slots.push_back(kSecond + i * kSecond / 30);
  const Case cases[] = {
      {"a single frame", {kSecond}, 3.0, 3.5},
      {"an entry every slot for 3 s", slots, 2.54, 3.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StorageFolders folders;
    const fs::path take = folders.recovery / "1";
    write_take(take, mirel_project::Project{}, c.entries);
    std::vector<uint8_t> mic = mirel_audio::wav_header(48000, 1, 0);
    mic.resize(mic.size() + size_t(c.sound_seconds * 48000) * 2);
    write_file(take / "mic.wav", std::string(mic.begin(), mic.end()));
    write_file(take / "audio.json", R"({"start_qpc":1500000000,"freq":1000000000})");

    auto core = tarno_lib::testing::test_engine();
    EXPECT_NEAR(check_recovery(*core).value_or(0), c.length, 1e-9);
    auto recovered = recover_session(*core);
    ASSERT_TRUE(recovered) << recovered.error();
    auto locked = core->take.lock();
    EXPECT_NEAR(locked.take()->project.source.duration, c.length, 1e-9);
    EXPECT_EQ(locked.take()->frames->size(), c.entries.size());
  }
}

TEST(RecoverSession, RepairsAudioTracksAndTheCameraOverlayFromTheFilesOfTheTake) {
  struct Case {
    const char* name;
    std::vector<const char*> wavs;
    const char* audio_json;  // nullptr: none
    size_t camera_frames;
    bool project_has_camera;
    std::vector<mirel_project::AudioSource> tracks;
    double audio_offset;
    std::optional<double> camera_offset;
  };
  using mirel_project::AudioSource;
  const Case cases[] = {
      {"mic only, audio 0.5 s late",
       {"mic.wav"},
       R"({"start_qpc":1500000000,"freq":1000000000})",
       0,
       true,
       {AudioSource::mic},
       0.5,
       std::nullopt},
      {"both, mic first",
       {"system.wav", "mic.wav"},
       nullptr,
       2,
       false,
       {AudioSource::mic, AudioSource::system},
       0,
       -0.25},
      {"freq 0 keeps offsets",
       {"mic.wav"},
       R"({"start_qpc":1500000000,"freq":0})",
       1,
       true,
       {AudioSource::mic},
       0,
       -0.25},
      {"a float time keeps offsets",
       {"mic.wav"},
       R"({"start_qpc":12.5,"freq":1000000000})",
       0,
       false,
       {AudioSource::mic},
       0,
       std::nullopt},
      {"no audio", {}, R"({"start_qpc":1500000000,"freq":1000000000})", 0, false, {}, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StorageFolders folders;
    const fs::path take = folders.recovery / "1";
    mirel_project::Project project;
    if (c.project_has_camera)
      project.camera = mirel_project::CameraOverlay{.corner = mirel_project::CameraCorner::top_left};
    write_take(take, project, {kSecond, 2 * kSecond});
    for (const char* wav : c.wavs) write_file(take / wav, "RIFF");
    if (c.audio_json) write_file(take / "audio.json", c.audio_json);
    if (c.camera_frames) write_camera_track(take, c.camera_frames);
    write_file(take / "camera.json", R"({"start_qpc":750000000,"freq":1000000000})");

    auto core = tarno_lib::testing::test_engine();
    ASSERT_TRUE(recover_session(*core));
    auto locked = core->take.lock();
    const mirel_project::Project& got = locked.take()->project;
    ASSERT_EQ(got.audio.size(), c.tracks.size());
    for (size_t i = 0; i < c.tracks.size(); ++i) {
      EXPECT_EQ(got.audio[i].kind, c.tracks[i]);
      EXPECT_EQ(got.audio[i].gain, 1.0f);
      EXPECT_DOUBLE_EQ(got.audio[i].offset, c.audio_offset);
    }
    ASSERT_EQ(got.camera.has_value(), c.camera_offset.has_value());
    if (got.camera) {
      EXPECT_DOUBLE_EQ(got.camera->offset, *c.camera_offset);
      // The project's own overlay is kept; a take without one gets the default.
      EXPECT_EQ(got.camera->corner, c.project_has_camera ? mirel_project::CameraCorner::top_left
                                                         : mirel_project::CameraCorner::bottom_right);
    }
  }
}

// A take killed while paused: its folder holds the pauses as they happened, and the recovery makes
// them the cuts the finish would have made, an open pause running to the end. A finished take
// already has its cuts and gets none twice.
TEST(RecoverSession, ThePausesOfATakeThatNeverFinishedBecomeItsCuts) {
  StorageFolders folders;
  std::vector<int64_t> times;
  for (int i = 0; i <= 20; ++i) times.push_back(10 * kSecond + i * kSecond / 10);
  const fs::path killed = write_take(folders.recovery / "2", {}, times);
  const std::vector<PauseInterval> pauses = {{10 * kSecond + kSecond / 2, 11 * kSecond},
                                             {11 * kSecond + kSecond / 2, std::nullopt}};
  write_file(killed / kPausesFileName, pauses_json(pauses));
  mirel_project::Project finished;
  finished.source = {.width = 32, .height = 24, .fps = 10, .duration = 2};
  finished.cuts = {{0.5, 1.0}};
  write_file(write_take(folders.recovery / "1", finished, times) / kPausesFileName, pauses_json(pauses));

  auto core = tarno_lib::testing::test_engine();
  auto cuts_of_recovered = [&] {
    auto recovered = recover_session(*core);
    EXPECT_TRUE(recovered) << recovered.error();
    return core->take.copy([](const Take& t) { return t.project.cuts; })->value;
  };
  EXPECT_EQ(cuts_of_recovered(), (std::vector<mirel_project::Trim>{{0.5, 1.0}, {1.5, 2.0}}));
  EXPECT_EQ(cuts_of_recovered(), (std::vector<mirel_project::Trim>{{0.5, 1.0}}));

  EXPECT_EQ(parse_pauses(pauses_json(pauses)), pauses);
  for (const char* damaged : {"", "{}", R"({"pauses":[[1]]})", R"({"pauses":[[1,"x"]]})", R"({"pauses":[["1",2]]})"})
    EXPECT_FALSE(parse_pauses(damaged)) << damaged;
}

TEST(RecoverSession, FailuresAnswerTheirTextAndChangeNothing) {
  StorageFolders folders;
  auto core = tarno_lib::testing::test_engine();
  tarno_lib::testing::open_take(*core, {});
  core->take_dir.set(folders.recovery / "scratch");
  const uint64_t generation = core->take.generation();

  const fs::path take = write_take(folders.recovery / "1", {}, {kSecond});
  core->recording_active = true;
  EXPECT_EQ(recover_session(*core).error(), kRecoverWhileRecording);
  core->recording_active = false;

  write_file(take / "project.json", "\xff\xfe");
  EXPECT_EQ(recover_session(*core).error(), "no recoverable session: stream did not contain valid UTF-8");
  write_file(take / "project.json", R"({"schema": 99})");
  EXPECT_FALSE(recover_session(*core));
  EXPECT_FALSE(check_recovery(*core));

  // A take folder someone else prepared: a FIFO never holds up the start's check or the recovery,
  // and no length beyond the longest take is trusted.
  fs::remove(take / "project.json");
  ASSERT_EQ(::mkfifo((take / "project.json").c_str(), 0600), 0);
  EXPECT_FALSE(check_recovery(*core));
  EXPECT_EQ(recover_session(*core).error(), "no recoverable session: project.json is not a regular file");
  fs::remove(take / "project.json");
  mirel_project::Project endless;
  endless.source = {.width = 32, .height = 24, .fps = 30, .duration = 1e9};
  ASSERT_TRUE(mirel_project::save_project_file(take / "project.json", endless));
  EXPECT_EQ(recover_session(*core).error(), "the take is too long to open: 1000000000 s at 30 frames a second");

  EXPECT_EQ(core->take.generation(), generation);
  EXPECT_EQ(core->take_dir.get(), folders.recovery / "scratch");
}

// The length offered is the length recovered, and it comes from what the folder holds: a sound
// file's length that was never written is no sound, an entry stamped beyond any take's length is no
// part of it, and a source length that does not reach the stored frames is theirs.
TEST(RecoverSession, TheLengthOfferedIsTheLengthRecoveredFromWhatTheFolderHolds) {
  std::vector<int64_t> slots;
  for (int64_t i = 0; i <= 285; ++i) slots.push_back(kSecond + i * kSecond / 30);  // 9.5 s of slots
  std::vector<int64_t> far_last = slots;
  far_last.push_back(1'000'000'000'000'000'000);  // 31 years on
  struct Case {
    const char* name;
    std::vector<int64_t> entries;
    double duration;     // of the project.json; 0 as written at the start of a take
    double mic_seconds;  // of sound written into mic.wav from the first frame on, 0: none
    uint64_t mic_size;   // the length mic.wav was then given, 0: as written
    bool cut;            // the folder says its storing stopped
    double length;
  };
  const Case cases[] = {
      {"a mic.wav of 3 GB that holds 1 s", slots, 0, 1, 3ull << 30, false, 9.5},
      {"a last entry 31 years on", far_last, 0, 0, 0, false, 9.5},
      {"a duration of -5", slots, -5, 0, 0, false, 9.5},
      {"a duration of 5e-324", slots, 5e-324, 0, 0, false, 9.5},
      {"a finished take's own length", slots, 9.6, 0, 0, false, 9.6},
      {"sound running on past a cut", slots, 0, 12, 0, true, 9.5},
      {"sound running on, no cut", slots, 0, 12, 0, false, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StorageFolders folders;
    mirel_project::Project project;
    if (c.duration != 0) project.source = {.width = 32, .height = 24, .fps = 30, .duration = c.duration};
    const fs::path take = write_take(folders.recovery / "1", project, c.entries);
    if (c.mic_seconds > 0) {
      std::vector<uint8_t> mic = mirel_audio::wav_header(48000, 1, 0);
      mic.resize(mic.size() + size_t(c.mic_seconds * 96'000), 1);
      write_file(take / "mic.wav", std::string(mic.begin(), mic.end()));
      if (c.mic_size) fs::resize_file(take / "mic.wav", c.mic_size);
      write_file(take / "audio.json", R"({"start_qpc":1000000000,"freq":1000000000})");
    }
    if (c.cut)
      write_file(take / kCutFileName, R"({"reason":"frame write: No space left on device","tick":10500000000})");
    auto core = tarno_lib::testing::test_engine();
    const std::optional<double> offered = check_recovery(*core);
    ASSERT_TRUE(offered);
    EXPECT_NEAR(*offered, c.length, 1e-6);
    auto recovered = recover_session(*core);
    ASSERT_TRUE(recovered) << recovered.error();
    EXPECT_EQ(recovered->duration, *offered);
  }
}

}  // namespace
}  // namespace tarno_lib::session
