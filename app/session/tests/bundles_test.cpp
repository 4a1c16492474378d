#include "tarno_lib/session/bundles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "mirel_camera/camera_track_writer.h"
#include "mirel_camera/jpeg.h"
#include "mirel_encode/png.h"
#include "mirel_platform/perf_counter.h"
#include "storage_fixture.h"
#include "tarno_lib/engine/testing/test_engine.h"
#include "tarno_lib/session/take_project.h"

namespace tarno_lib::session {
namespace {

namespace fs = std::filesystem;
using mirel_testing::read_file;
using mirel_testing::TempDir;
using mirel_testing::write_file;
using testing::StorageFolders;

constexpr int64_t kSecond = 1'000'000'000;

TEST(BundleTime, ConvertsThroughHundredNanosecondUnitsIn128Bits) {
  EXPECT_EQ(to_bundle_time(5'000'000 + 12'345'678, 5'000'000, 10'000'000), 12'345'678);
  EXPECT_EQ(to_bundle_time(101, 100, 3'000'000), 3);
  EXPECT_EQ(to_bundle_time(7, 7, 0), 0);
  // Twenty minutes at 1 GHz overflows 64 bits once multiplied by 10^7.
  EXPECT_EQ(to_bundle_time(1200 * kSecond + 5, 5, kSecond), 12'000'000'000);
  EXPECT_EQ(from_bundle_time(0, 42, kSecond), 42);
  EXPECT_EQ(from_bundle_time(10'000'000, 42, kSecond), 42 + kSecond);
  EXPECT_EQ(from_bundle_time(12'000'000'000, 0, kSecond), 1200 * kSecond);
}

TEST(BundleFrameList, ReadsObjectsAndArraysAndRefusesWhatIsMissingOrTwice) {
  auto list = parse_frame_list(R"([{"t": 1.5, "n": 3, "w": 640, "h": 360, "extra": 1}, [3, 1.5, 640, 360],
                                   {"n": 7, "t": 2, "w": 1, "h": 1}])");
  ASSERT_TRUE(list) << list.error();
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[0], (FrameIndex{3, 1.5, 640, 360}));
  EXPECT_EQ((*list)[1], (*list)[0]);
  EXPECT_EQ((*list)[2].t, 2.0);

  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {R"([{"n": 3, "t": 1.5, "w": 640}])", "missing field `h`"},
      {R"([{"n": 3, "n": 4, "t": 1.5, "w": 640, "h": 1}])", "duplicate field `n`"},
      {R"([[3, 1.5, 640]])", "invalid length 3, expected 4 elements"},
      {R"([{"n": -1, "t": 0, "w": 1, "h": 1}])", "invalid type: integer `-1`, expected u64"},
      {R"([{"n": 1, "t": 0, "w": 4294967296, "h": 1}])", "invalid type: integer `4294967296`, expected u32"},
      {R"({"n": 1})", "invalid type: map, expected a sequence"},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_frame_list(c.text).error(), c.error) << c.text;
  EXPECT_NE(parse_frame_list("[{").error().find(" at line 1 column "), std::string::npos);
}

void write_camera_track(const fs::path& file, size_t frames) {
  auto writer = mirel_camera::CameraTrackWriter::create(file);
  ASSERT_TRUE(writer);
  for (size_t i = 0; i < frames; ++i) {
    std::vector<uint8_t> pixels(8 * 4 * 4, uint8_t(40 * i));
    ASSERT_TRUE(writer->write_frame(0.1 * double(i), *mirel_camera::encode_jpeg(pixels, 8, 4)));
  }
  ASSERT_TRUE(std::move(*writer).finish());
}

// A recorded take open for editing: frames from 20 minutes into the counter, a microphone
// recording with its cleaned copy, a camera track, and edits.
struct OpenTake {
  fs::path folder;
  mirel_project::Project project;
  int64_t start_tick = 1200 * kSecond;
  std::vector<int64_t> times;
};

OpenTake open_recorded_take(EngineCore& core, const fs::path& folder) {
  OpenTake take{.folder = folder};
  for (int64_t i = 0; i < 40; ++i) take.times.push_back(take.start_tick + i * kSecond / 30 + (i % 7));
  testing::write_frames(folder, take.times, 64, 48);
  write_file(folder / "mic.wav", "RIFF mic recording");
  write_file(folder / "mic.denoise.wav", "RIFF cleaned");
  write_file(folder / "system.wav", "RIFF not a track of this take");
  write_camera_track(folder / "camera.mcam", 3);
  take.project.source = {.width = 64, .height = 48, .fps = 30, .duration = 1.3};
  take.project.show_clicks = true;
  take.project.zooms.resize(2);
  take.project.zooms[1].start = 0.5;
  take.project.audio.push_back({.kind = mirel_project::AudioSource::mic, .offset = 0.25, .denoise = true});
  take.project.camera = mirel_project::CameraOverlay{};
  auto store = frame_store::FrameStore::open(folder);
  install_take(core, {take.project, *store, folder, take.start_tick});
  return take;
}

void expect_same_frames(frame_store::FrameStore& a, frame_store::FrameStore& b) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    auto fa = a.frame_at(i);
    auto fb = b.frame_at(i);
    ASSERT_TRUE(fa && fb);
    EXPECT_EQ((*fa)->pixels, (*fb)->pixels) << i;
  }
}

TEST(ProjectBundle, RoundTripKeepsProjectFramesAudioAndCamera) {
  StorageFolders folders;
  TempDir user;
  const fs::path bundle = user / "My take";
  auto recorder = tarno_lib::testing::test_engine();
  OpenTake take = open_recorded_take(*recorder, folders.recovery / "1700000000000");
  ASSERT_TRUE(save_project_bundle(*recorder, bundle));
  EXPECT_FALSE(fs::exists(bundle / ".bundle-saving"));

  // Bundle times count 100-ns units from the take's start.
  const std::string index = read_file(bundle / "frames" / "index.bin");
  ASSERT_EQ(index.size(), 40 * frame_store::kEntrySize);
  EXPECT_EQ(read_file(bundle / "frames" / "frames.raw"), read_file(take.folder / "frames.raw"));
  EXPECT_EQ(read_file(bundle / "audio" / "mic.denoise.wav"), "RIFF cleaned");
  EXPECT_FALSE(fs::exists(bundle / "audio" / "system.wav"));

  auto editor = tarno_lib::testing::test_engine();
  const int64_t before = mirel_platform::perf_counter::now_ticks();
  auto opened = open_project_bundle(*editor, bundle);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(summary_json(*opened), R"({"duration":1.3,"frames":40,"zooms":2,"warning":null,"warnings":[]})");
  const fs::path scratch = folders.recovery / "scratch";
  EXPECT_EQ(editor->take_dir.get(), scratch);
  EXPECT_EQ(mirel_project::load_project_file(scratch / "project.json"), take.project);
  for (const char* name : {"mic.wav", "mic.denoise.wav", "camera.mcam"})
    EXPECT_EQ(read_file(scratch / name), read_file(take.folder / name)) << name;
  EXPECT_FALSE(fs::exists(scratch / "system.wav"));

  auto locked = editor->take.lock();
  Take* got = locked.take();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->project, take.project);
  EXPECT_GE(got->start_tick, before);
  auto original = frame_store::FrameStore::open(take.folder);
  expect_same_frames(**original, *got->frames);
  for (size_t i = 0; i < take.times.size(); ++i) {
    const int64_t relative = got->frames->entries()[i].timestamp - got->start_tick;
    EXPECT_LE(std::abs(relative - (take.times[i] - take.start_tick)), 101) << i;  // 100 ns + 1 tick
  }
}

TEST(ProjectBundle, SavingReplacesOnlyWhatABundleWrote) {
  StorageFolders folders;
  TempDir user;
  const fs::path bundle = user.path();
  auto core = tarno_lib::testing::test_engine();
  OpenTake take = open_recorded_take(*core, folders.recovery / "1");

  // An older-layout bundle with a file and a picture of the user's beside its own.
  fs::create_directories(bundle / "frames");
  write_file(bundle / "frames" / "index.json", R"([{"n": 0, "t": 0, "w": 1, "h": 1}, [12, 0.5, 1, 1]])");
  for (const char* name : {"00000.png", "00012.png", "cover.png", "readme.txt"})
    write_file(bundle / "frames" / name, "x");
  fs::create_directories(bundle / "camera");
  write_file(bundle / "camera" / "camera.mcam", "an older camera");
  ASSERT_TRUE(save_project_bundle(*core, bundle));
  for (const char* gone : {"index.json", "00000.png", "00012.png"}) EXPECT_FALSE(fs::exists(bundle / "frames" / gone));
  for (const char* kept : {"cover.png", "readme.txt"}) EXPECT_TRUE(fs::exists(bundle / "frames" / kept));
  EXPECT_EQ(read_file(bundle / "camera" / "camera.mcam"), read_file(take.folder / "camera.mcam"));

  // A take without a camera leaves no camera of another take behind.
  fs::remove(take.folder / "camera.mcam");
  ASSERT_TRUE(save_project_bundle(*core, bundle));
  EXPECT_FALSE(fs::exists(bundle / "camera" / "camera.mcam"));

  // A failure while writing leaves the old bundle whole: here the camera track, staged after the
  // frames and the audio, cannot be copied (a pipe is no file to copy).
  const std::string project_before = read_file(bundle / "project.json");
  const std::string index_before = read_file(bundle / "frames" / "index.bin");
  core->take.lock().take()->project.show_keys = true;
  ASSERT_EQ(::mkfifo((take.folder / "camera.mcam").c_str(), 0600), 0);
  auto failed = save_project_bundle(*core, bundle);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("camera: ")) << failed.error();
  EXPECT_EQ(read_file(bundle / "project.json"), project_before);
  EXPECT_EQ(read_file(bundle / "frames" / "index.bin"), index_before);
  EXPECT_FALSE(fs::exists(bundle / ".bundle-saving"));

  core->take.install(std::nullopt);
  EXPECT_EQ(save_project_bundle(*core, bundle).error(), "#no-recording");
}

void make_fifo(const fs::path& path) {
  fs::remove(path);
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
}

void set_source(const fs::path& bundle, double duration, double fps) {
  auto project = mirel_project::load_project_file(bundle / "project.json");
  ASSERT_TRUE(project);
  project->source.duration = duration;
  project->source.fps = fps;
  ASSERT_TRUE(mirel_project::save_project_file(bundle / "project.json", *project));
}

TEST(ProjectBundle, DamagedBundlesFailAndLeaveTheOpenTake) {
  StorageFolders folders;
  TempDir user;
  // A file of the user's outside the bundle, put in the place of one of the bundle's.
  auto link_elsewhere = [&](const fs::path& in_bundle) {
    fs::copy_file(in_bundle, user / "elsewhere", fs::copy_options::overwrite_existing);
    fs::remove(in_bundle);
    fs::create_symlink(user / "elsewhere", in_bundle);
  };
  auto maker = tarno_lib::testing::test_engine();
  open_recorded_take(*maker, folders.recovery / "1");
  const fs::path good = user / "good";
  ASSERT_TRUE(save_project_bundle(*maker, good));

  struct Case {
    const char* name;
    std::function<void(const fs::path&)> damage;
    const char* error_start;
  };
  auto picture_bundle = [](const fs::path& dir, uint32_t w, uint32_t h) {
    fs::remove(dir / "frames" / "index.bin");
    write_file(dir / "frames" / "index.json", fmt::format(R"([{{"n": 0, "t": 0, "w": {}, "h": {}}}])", w, h));
    mirel_encode::RgbaFrame picture{std::vector<uint8_t>(4 * 3 * 4, 200), 4, 3};
    auto png = mirel_encode::encode_png(picture);
    write_file(dir / "frames" / "00000.png", std::string(png->begin(), png->end()));
  };
  const Case cases[] = {
      {"missing project", [](const fs::path& d) { fs::remove(d / "project.json"); }, "No such file"},
      {"invalid project", [](const fs::path& d) { write_file(d / "project.json", "{"); }, ""},
      {"index cut before its first record", [](const fs::path& d) { fs::resize_file(d / "frames" / "index.bin", 27); },
       "frame index: "},
      {"no index and no frame list", [](const fs::path& d) { fs::remove(d / "frames" / "index.bin"); }, "No such file"},
      {"picture of the wrong size", [&](const fs::path& d) { picture_bundle(d, 5, 3); },
       "00000.png is 4x3, its index entry says 5x3"},
      {"picture missing",
       [&](const fs::path& d) {
         picture_bundle(d, 4, 3);
         fs::remove(d / "frames" / "00000.png");
       },
       "io error"},
      // Files from elsewhere: only regular files inside the bundle are read, each up to its cap,
      // and no length is trusted beyond the longest take before anything is sized by it.
      {"camera track a link to another file", [&](const fs::path& d) { link_elsewhere(d / "camera" / "camera.mcam"); },
       "camera: camera.mcam is not a regular file"},
      {"microphone a link to another file", [&](const fs::path& d) { link_elsewhere(d / "audio" / "mic.wav"); },
       "audio: mic.wav is not a regular file"},
      {"audio folder a link to another folder",
       [&](const fs::path& d) {
         fs::rename(d / "audio", user / "elsewhere-audio");
         fs::create_directory_symlink(user / "elsewhere-audio", d / "audio");
       },
       "audio in the bundle is not a folder"},
      {"frame picture a link to another file",
       [&](const fs::path& d) {
         picture_bundle(d, 4, 3);
         link_elsewhere(d / "frames" / "00000.png");
       },
       "io error"},
      {"project a FIFO", [](const fs::path& d) { make_fifo(d / "project.json"); },
       "project.json is not a regular file"},
      {"project a link to an endless device",
       [](const fs::path& d) {
         fs::remove(d / "project.json");
         fs::create_symlink("/dev/zero", d / "project.json");
       },
       "project.json is not a regular file"},
      {"index a FIFO", [](const fs::path& d) { make_fifo(d / "frames" / "index.bin"); }, "No such file"},
      {"longer than a day", [](const fs::path& d) { set_source(d, 2e5, 30); },
       "the take is too long to open: 200000 s at 30 frames a second"},
      {"a billion seconds", [](const fs::path& d) { set_source(d, 1e9, 30); }, "the take is too long to open"},
      {"an hour at a million frames a second", [](const fs::path& d) { set_source(d, 3600, 1e6); },
       "the take is too long to open"},
  };
  auto core = tarno_lib::testing::test_engine();
  tarno_lib::testing::open_take(*core, {});
  const fs::path open_folder = folders.recovery / "42";
  core->take_dir.set(open_folder);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path bad = user / "bad";
    fs::remove_all(bad);
    fs::copy(good, bad, fs::copy_options::recursive);
    c.damage(bad);
    const uint64_t generation = core->take.generation();
    auto opened = open_project_bundle(*core, bad);
    ASSERT_FALSE(opened);
    EXPECT_NE(opened.error().find(c.error_start), std::string::npos) << opened.error();
    EXPECT_EQ(core->take.generation(), generation);
    EXPECT_EQ(core->take_dir.get(), open_folder);
    EXPECT_FALSE(fs::exists(folders.recovery / "scratch.opening"));
  }

  // A cut in the middle of a record keeps the whole records before it.
  const fs::path cut = user / "cut";
  fs::copy(good, cut, fs::copy_options::recursive);
  fs::resize_file(cut / "frames" / "index.bin", 10 * frame_store::kEntrySize + 5);
  auto opened = open_project_bundle(*core, cut);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(opened->frames, 10u);
}

// A backdrop picture the user chose goes into the bundle and the take reads it from there, even once
// the user's file is gone; a backdrop that names anything outside the bundle, or a link, is never
// read: the take opens with the plain backdrop.
TEST(ProjectBundle, ABackdropPictureIsTheBundlesOwn) {
  StorageFolders folders;
  TempDir user;
  auto core = tarno_lib::testing::test_engine();
  open_recorded_take(*core, folders.recovery / "1");
  write_file(user / "Sunset.PNG", "the user's picture");
  write_file(user / "secret.png", "another picture of the user's");
  core->take.lock().take()->project.frame.background.value =
      mirel_project::Background::Image{(user / "Sunset.PNG").string()};
  const fs::path bundle = user / "b";
  ASSERT_TRUE(save_project_bundle(*core, bundle));
  fs::remove(user / "Sunset.PNG");
  EXPECT_EQ(read_file(bundle / "backdrop.png"), "the user's picture");
  auto backdrop_of = [](const mirel_project::Project& p) {
    const auto* image = std::get_if<mirel_project::Background::Image>(&p.frame.background.value);
    return image ? image->path : std::string("<plain>");
  };
  EXPECT_EQ(backdrop_of(*mirel_project::load_project_file(bundle / "project.json")), "backdrop.png");

  auto opened_backdrop = [&] {
    EXPECT_TRUE(open_project_bundle(*core, bundle));
    return core->take.copy([&](const Take& t) { return backdrop_of(t.project); })->value;
  };
  const fs::path scratch = folders.recovery / "scratch";
  EXPECT_EQ(opened_backdrop(), (scratch / "backdrop.png").string());
  EXPECT_EQ(read_file(scratch / "backdrop.png"), "the user's picture");
  ASSERT_TRUE(save_project_bundle(*core, user / "again"));  // the opened take's picture travels on
  EXPECT_EQ(read_file(user / "again" / "backdrop.png"), "the user's picture");

  const std::string plain = backdrop_of(mirel_project::Project{.frame = initial_frame_style()});
  for (const std::string& named : {(user / "secret.png").string(), std::string("../secret.png"),
                                   std::string("frames/../../secret.png"), std::string("backdrop.png")}) {
    SCOPED_TRACE(named);
    if (named == "backdrop.png") {
      fs::remove(bundle / "backdrop.png");
      fs::create_symlink(user / "secret.png", bundle / "backdrop.png");
    }
    auto project = mirel_project::load_project_file(bundle / "project.json");
    project->frame.background.value = mirel_project::Background::Image{named};
    ASSERT_TRUE(mirel_project::save_project_file(bundle / "project.json", *project));
    EXPECT_EQ(opened_backdrop(), plain);
    EXPECT_FALSE(fs::exists(scratch / "backdrop.png"));
  }
}

TEST(ProjectBundle, OpeningIsRefusedWhileRecordingAndInsideTheRecoveryFolder) {
  StorageFolders folders;
  auto core = tarno_lib::testing::test_engine();
  open_recorded_take(*core, folders.recovery / "1");
  const fs::path scratch = folders.recovery / "scratch";
  EXPECT_EQ(save_project_bundle(*core, scratch / "inner").error(), kBundleInRecoveryFolder);
  TempDir user;
  ASSERT_TRUE(save_project_bundle(*core, user / "b"));
  ASSERT_TRUE(open_project_bundle(*core, user / "b"));  // now the scratch folder holds a take
  const uint64_t generation = core->take.generation();

  for (const fs::path& inside : {scratch, scratch / ".", folders.recovery / "1", folders.recovery})
    EXPECT_EQ(open_project_bundle(*core, inside).error(), kBundleInRecoveryFolder) << inside;
  fs::create_directory_symlink(scratch, user / "link");
  EXPECT_EQ(open_project_bundle(*core, user / "link").error(), kBundleInRecoveryFolder);

  core->recording_active = true;
  EXPECT_EQ(open_project_bundle(*core, user / "b").error(), kOpenWhileRecording);
  core->recording_active = false;
  EXPECT_EQ(core->take.generation(), generation);
  EXPECT_TRUE(fs::exists(scratch / "frames.raw"));
}

// The older layout is read into an empty scratch folder: no audio or camera of an earlier opening
// is picked up. Its project's backdrop picture is the bundle's own.
TEST(ProjectBundle, OlderLayoutOpensIntoAnEmptyScratchFolder) {
  StorageFolders folders;
  auto core = tarno_lib::testing::test_engine();
  open_recorded_take(*core, folders.recovery / "1");
  TempDir user;
  ASSERT_TRUE(save_project_bundle(*core, user / "current"));
  ASSERT_TRUE(open_project_bundle(*core, user / "current"));
  ASSERT_TRUE(fs::exists(folders.recovery / "scratch" / "mic.wav"));

  const fs::path old = user / "old";
  fs::create_directories(old / "frames");
  mirel_project::Project project;
  project.source = {.width = 4, .height = 3, .fps = 2, .duration = 1};
  project.audio.push_back({});
  project.frame.background.value = mirel_project::Background::Image{"pictures/backdrop.png"};
  ASSERT_TRUE(mirel_project::save_project_file(old / "project.json", project));
  write_file(old / "frames" / "index.json", R"([{"n": 7, "t": 0, "w": 4, "h": 3}, [123456, 0.5, 4, 3]])");
  fs::create_directories(old / "pictures");
  write_file(old / "pictures" / "backdrop.png", "the picture");
  for (auto [n, shade] : {std::pair{"00007", 10}, std::pair{"123456", 250}}) {
    std::vector<uint8_t> rgba;
    for (int i = 0; i < 12; ++i) rgba.insert(rgba.end(), {uint8_t(shade), 2, 3, 255});
    auto png = mirel_encode::encode_png({rgba, 4, 3});
    write_file(old / "frames" / (std::string(n) + ".png"), std::string(png->begin(), png->end()));
  }
  auto opened = open_project_bundle(*core, old);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(opened->frames, 2u);
  EXPECT_FALSE(fs::exists(folders.recovery / "scratch" / "mic.wav"));
  EXPECT_FALSE(fs::exists(folders.recovery / "scratch" / "camera.mcam"));

  auto locked = core->take.lock();
  const Take* take = locked.take();
  // The backdrop is read from the folder the take opened in.
  EXPECT_EQ(std::get<mirel_project::Background::Image>(take->project.frame.background.value).path,
            (folders.recovery / "scratch" / "backdrop.png").string());
  EXPECT_EQ(read_file(folders.recovery / "scratch" / "backdrop.png"), "the picture");
  EXPECT_EQ(take->frames->entries()[1].timestamp - take->start_tick, kSecond / 2);
  auto last = take->frames->frame_at(1);
  ASSERT_TRUE(last);
  EXPECT_EQ(std::vector<uint8_t>((*last)->pixels.begin(), (*last)->pixels.begin() + 4),
            (std::vector<uint8_t>{3, 2, 250, 255}));  // BGRA
}

// The bytes a file takes on the disk, its holes left out.
uint64_t allocated(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return uint64_t(info.st_blocks) * 512;
}

// A bundle whose files claim far more than they hold (lengths given and never written) is read for
// what it holds: only the payloads its entries name, with progress; a length that does not reach the
// stored frames gives way to theirs.
TEST(ProjectBundle, ABundleIsReadForWhatItHolds) {
  StorageFolders folders;
  TempDir user;
  auto core = tarno_lib::testing::test_engine();
  OpenTake take = open_recorded_take(*core, folders.recovery / "1");
  const fs::path bundle = user / "hollow";
  std::vector<std::pair<uint64_t, uint64_t>> saved;
  ASSERT_TRUE(
      save_project_bundle(*core, bundle, [&](uint64_t done, uint64_t total) { saved.emplace_back(done, total); }));
  const uint64_t payloads = fs::file_size(take.folder / "frames.raw");
  ASSERT_FALSE(saved.empty());
  EXPECT_EQ(saved.back(), (std::pair{payloads, payloads}));

  fs::resize_file(bundle / "frames" / "frames.raw", 3ull << 30);
  fs::resize_file(bundle / "frames" / "index.bin", 500ull << 20);
  fs::resize_file(bundle / "audio" / "mic.wav", 2ull << 30);
  std::vector<std::pair<uint64_t, uint64_t>> opened_progress;
  auto opened = open_project_bundle(*core, bundle,
                                    [&](uint64_t done, uint64_t total) { opened_progress.emplace_back(done, total); });
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(opened->frames, 40u);
  const fs::path scratch = folders.recovery / "scratch";
  EXPECT_EQ(fs::file_size(scratch / "frames.raw"), payloads);
  EXPECT_EQ(fs::file_size(scratch / "index.bin"), 40 * frame_store::kEntrySize);
  EXPECT_LT(allocated(scratch / "mic.wav"), 1u << 20);
  ASSERT_FALSE(opened_progress.empty());
  EXPECT_EQ(opened_progress.back(), (std::pair{payloads, payloads}));

  // The last of the 40 frames lies 39 / 30 s after the take's start.
  const double stored = 39.0 / 30;
  for (double duration : {-5.0, 5e-324, 0.0}) {
    SCOPED_TRACE(duration);
    set_source(bundle, duration, 30);
    auto fitted = open_project_bundle(*core, bundle);
    ASSERT_TRUE(fitted) << fitted.error();
    EXPECT_NEAR(fitted->duration, stored, 1e-3);
    EXPECT_NEAR(core->take.lock().take()->project.source.fps, 40 / stored, 0.1);
  }
  set_source(bundle, 60, 30);  // a still screen at the end of a take has no entries of its own
  EXPECT_EQ(open_project_bundle(*core, bundle)->duration, 60);
}

// A save never writes or deletes through a folder of the bundle that is a link: it is refused before
// anything is written, and the linked folder keeps every file.
TEST(ProjectBundle, SavingIntoLinkedFoldersIsRefused) {
  StorageFolders folders;
  TempDir user;
  auto core = tarno_lib::testing::test_engine();
  open_recorded_take(*core, folders.recovery / "1");
  const std::vector<std::pair<std::string, std::vector<std::string>>> linked = {
      {"frames", {"frames.raw", "index.bin", "index.json", "00000.png"}},
      {"audio", {"mic.wav", "mic.denoise.wav"}},
      {"camera", {"camera.mcam"}},
  };
  for (const auto& [name, files] : linked) {
    SCOPED_TRACE(name);
    const fs::path elsewhere = user / ("precious-" + name);
    fs::create_directories(elsewhere);
    for (const std::string& file : files) write_file(elsewhere / file, "the user's " + file);
    if (name == "frames") write_file(elsewhere / "index.json", R"([{"n": 0, "t": 0, "w": 1, "h": 1}])");
    const fs::path bundle = user / ("into-" + name);
    fs::create_directories(bundle);
    fs::create_directory_symlink(elsewhere, bundle / name);
    auto saved = save_project_bundle(*core, bundle);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), name + " in the bundle is not a folder");
    for (const std::string& file : files) {
      ASSERT_TRUE(fs::exists(elsewhere / file)) << file;
      if (file != "index.json") {
        EXPECT_EQ(read_file(elsewhere / file), "the user's " + file);
      }
    }
    EXPECT_FALSE(fs::exists(bundle / "project.json"));
    EXPECT_FALSE(fs::exists(bundle / ".bundle-saving"));
  }
}

}  // namespace
}  // namespace tarno_lib::session
