// Files from elsewhere through the real executable: bundles and take folders as another user could
// prepare them, or as damage leaves them. Only the bundle's own regular files are read (no links,
// no paths out of it, a backdrop picture the user chose travels inside the bundle), no FIFO holds
// the program up, no length beyond the longest take is trusted, a program short of memory answers
// every command with an error text, a recording whose sound file was cut before its header still
// exports sound, and a link in place of the recovery folder is never recorded into.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "mirel_testing/services.h"
#include "storage_take.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using nlohmann::json;

using e2e::copy_folder;
using e2e::error;

void picture(const fs::path& path, const char* colour) {
  fs::create_directories(path.parent_path());
  ASSERT_EQ(e2e::capture(fmt::format("convert -size 64x64 xc:{} PNG32:{} 2>&1", colour, path.string())), "");
}

// The colour of a pixel near the corner of an exported video's first frame (on the backdrop, as the
// frame is padded), as "RRGGBB"; the picture is kept beside it for looking at.
std::string corner_colour(const fs::path& mp4) {
  const fs::path png = mp4.string() + ".png";
  e2e::capture(fmt::format("ffmpeg -v error -y -i {} -frames:v 1 {} 2>&1", mp4.string(), png.string()));
  fs::copy_file(png, fmt::format("{}/files-{}.png", TARNO_BINARY_DIR, mp4.stem().string()),
                fs::copy_options::overwrite_existing);
  return e2e::capture(fmt::format("convert {} -format '%[hex:p{{4,4}}]' info: 2>&1", png.string())).substr(0, 6);
}

// Whether two "RRGGBB" colours are the same but for the video's rounding.
bool near_colour(const std::string& a, const std::string& b) {
  if (a.size() != 6 || b.size() != 6) return false;
  for (int i = 0; i < 6; i += 2)
    if (std::abs(std::stoi(a.substr(i, 2), nullptr, 16) - std::stoi(b.substr(i, 2), nullptr, 16)) > 40) return false;
  return true;
}

json project_of(const fs::path& folder) { return json::parse(mirel_testing::read_file(folder / "project.json")); }
void write_project(const fs::path& folder, const json& project) {
  mirel_testing::write_file(folder / "project.json", project.dump());
}

void make_fifo(const fs::path& path) {
  fs::remove(path);
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
}

// A take folder named `number` holding the frames of `recorded`.
fs::path take_folder(const fs::path& recovery, const char* number, const fs::path& recorded) {
  const fs::path folder = recovery / number;
  fs::create_directories(folder);
  for (const char* name : {"index.bin", "frames.raw"}) fs::copy_file(recorded / name, folder / name);
  return folder;
}

TEST(FilesFromElsewhere, OnlyTheirOwnRegularFilesAreReadWithinBounds) {
  MIREL_REQUIRE_TEST_SERVICES();
  mirel_testing::TempDir home;
  e2e::Sound sound;
  e2e::MovingWindow window;
  const fs::path bundle = home / "bundles" / "take";
  const fs::path mine = home / "pictures" / "mine.png";
  const fs::path secret = home / "secret";
  picture(mine, "magenta");
  picture(secret / "secret.png", "lime");

  // A take recorded with a backdrop picture of the user's and saved as a bundle: the picture goes
  // into the bundle, which names it there.
  {
    e2e::Instance app(home);
    e2e::launch_check(app, home,
                      {{"check-run", "files"},
                       {"check-step", "save"},
                       {"check-bundle", bundle.string()},
                       {"check-picture", mine.string()}});
    const json saved = e2e::page_event(app, "files://save", 90s);
    ASSERT_EQ(saved.value("saved", json()), (json{{"ok", nullptr}})) << saved;
    ASSERT_EQ(saved.value("backdrop", json()), (json{{"ok", nullptr}})) << saved;
  }
  EXPECT_EQ(mirel_testing::read_file(bundle / "backdrop.png"), mirel_testing::read_file(mine));
  EXPECT_EQ(project_of(bundle)["frame"]["background"], (json{{"Image", {{"path", "backdrop.png"}}}}));
  fs::remove(mine);  // the bundle keeps its own copy
  const fs::path recovery = e2e::recovery_folder(home);
  const std::optional<fs::path> recorded_take = e2e::newest_take(recovery);
  ASSERT_TRUE(recorded_take);
  const fs::path recorded = home / "recorded";
  copy_folder(*recorded_take, recorded);

  // Bundles as someone else could prepare them.
  auto variant = [&](const char* name, const std::function<void(const fs::path&)>& change) {
    const fs::path dir = home / "bundles" / name;
    copy_folder(bundle, dir);
    change(dir);
    return dir.string();
  };
  auto link_elsewhere = [&](const fs::path& in_bundle) {
    fs::create_directories(secret);
    const fs::path elsewhere = secret / in_bundle.filename();
    fs::copy_file(in_bundle, elsewhere, fs::copy_options::overwrite_existing);
    fs::remove(in_bundle);
    fs::create_symlink(elsewhere, in_bundle);
  };
  auto with_backdrop = [&](const std::string& path) {
    return [&, path](const fs::path& d) {
      json project = project_of(d);
      project["frame"]["background"] = {{"Image", {{"path", path}}}};
      write_project(d, project);
    };
  };
  auto with_length = [&](double duration, double fps) {
    return [&, duration, fps](const fs::path& d) {
      json project = project_of(d);
      project["source"]["duration"] = duration;
      project["source"]["fps"] = fps;
      write_project(d, project);
    };
  };
  struct Case {
    std::string dir;
    json opened;  // the answer, or its error text's beginning
    const char* backdrop_pixel = nullptr;
  };
  const std::vector<Case> cases = {
      {bundle.string(), nullptr, "FF00FF"},
      {variant("linked-camera", [&](const fs::path& d) { link_elsewhere(d / "camera" / "camera.mcam"); }),
       "camera: camera.mcam is not a regular file"},
      {variant("linked-mic", [&](const fs::path& d) { link_elsewhere(d / "audio" / "mic.wav"); }),
       "audio: mic.wav is not a regular file"},
      {variant("backdrop-up", with_backdrop("../../secret/secret.png")), nullptr, "000000"},
      {variant("backdrop-absolute", with_backdrop((secret / "secret.png").string())), nullptr, "000000"},
      {variant("linked-picture",
               [&](const fs::path& d) {
                 fs::remove(d / "frames" / "index.bin");
                 mirel_testing::write_file(d / "frames" / "index.json", R"([{"n":0,"t":0,"w":64,"h":64}])");
                 fs::create_symlink(secret / "secret.png", d / "frames" / "00000.png");
               }),
       "io error"},
      {variant("fifo-project", [&](const fs::path& d) { make_fifo(d / "project.json"); }),
       "project.json is not a regular file"},
      {variant("endless-project",
               [&](const fs::path& d) {
                 fs::remove(d / "project.json");
                 fs::create_symlink("/dev/zero", d / "project.json");
               }),
       "project.json is not a regular file"},
      {variant("longer-than-a-day", with_length(2e5, 30)), "the take is too long to open: 200000 s at 30"},
      {variant("a-billion-seconds", with_length(1e9, 30)), "the take is too long to open: 1000000000 s"},
  };
  std::string dirs;
  for (const Case& c : cases) dirs += (dirs.empty() ? "" : "|") + c.dir;
  // A take folder whose project is a FIFO: the start's look at the recovery folder is not held up.
  make_fifo(take_folder(recovery, "9000000000000", recorded) / "project.json");
  {
    e2e::Instance app(home);
    e2e::launch_check(app, home, {{"check-run", "files"}, {"check-step", "open"}, {"check-bundles", dirs}});
    const json looked = e2e::page_event(app, "files://looked", 60s);
    EXPECT_EQ(looked["offered"], (json{{"ok", nullptr}})) << looked;
    EXPECT_EQ(looked["recovered"], error("no recoverable session: project.json is not a regular file")) << looked;
    for (size_t i = 0; i < cases.size(); ++i) {
      const Case& c = cases[i];
      SCOPED_TRACE(c.dir);
      const json got = e2e::page_event(app, fmt::format("files://bundle-{}", i), 60s);
      if (!got.contains("opened")) break;  // the page is held up: page_event has said so
      if (c.opened.is_string()) {
        EXPECT_TRUE(got["opened"].contains("error") &&
                    got["opened"]["error"].get<std::string>().starts_with(c.opened.get<std::string>()))
            << got;
        continue;
      }
      if (!got["opened"].contains("ok")) {
        ADD_FAILURE() << got;
        continue;
      }
      // The bundle's own picture, read from the take's folder, or the plain backdrop: never a
      // picture from outside the bundle.
      const bool own = std::string(c.backdrop_pixel) != "000000";
      EXPECT_EQ(got["frame"]["kind"], own ? "image" : "solid") << got["frame"];
      if (own) {
        EXPECT_EQ(got["frame"]["image"], (recovery / "scratch" / "backdrop.png").string());
      }
      EXPECT_TRUE(got["exported"].contains("ok")) << got;
      const std::string colour = corner_colour(c.dir + ".mp4");
      EXPECT_TRUE(near_colour(colour, c.backdrop_pixel)) << colour;
    }
  }
  fs::remove_all(recovery / "9000000000000");

  // A program short of memory (no single allocation above 64 MiB): a take long enough for its
  // camera path to need more, and a large take project at the start's look, answer error texts.
  const fs::path long_take = variant("long-take", with_length(86'000, 60));
  const fs::path large = take_folder(recovery, "9100000000000", recorded);
  mirel_testing::write_file(large / "project.json",
                            mirel_testing::read_file(recorded / "project.json") + std::string(100 << 20, ' '));
  {
    e2e::Instance app(home);
    app.set_env("LD_PRELOAD", NEW_LIMIT_LIBRARY);
    app.set_env("TARNO_TEST_NEW_LIMIT", std::to_string(64 << 20));
    e2e::launch_check(app, home,
                      {{"check-run", "files"}, {"check-step", "memory"}, {"check-bundle", long_take.string()}});
    const json r = e2e::page_event(app, "files://memory", 120s);
    EXPECT_EQ(r.value("opened", json()), error("command open_project_bundle failed: std::bad_alloc")) << r;
    EXPECT_EQ(r.value("offered", json()), error("command check_recovery failed: std::bad_alloc")) << r;
    EXPECT_TRUE(r.value("answering", json()).contains("ok")) << r;
  }
  fs::remove_all(large);

  // A take killed before its sound files had their headers: recovered with its tracks, whose
  // export holds sound.
  const fs::path cut = take_folder(recovery, "9200000000000", recorded);
  json unfinished = project_of(recorded);
  unfinished["source"]["duration"] = 0;
  unfinished["audio"] = json::array();
  write_project(cut, unfinished);
  fs::copy_file(recorded / "audio.json", cut / "audio.json");
  for (const char* name : {"mic.wav", "system.wav"}) mirel_testing::write_file(cut / name, "");
  const fs::path mp4 = home / "recovered.mp4";
  {
    e2e::Instance app(home);
    e2e::launch_check(app, home, {{"check-run", "files"}, {"check-step", "recover"}, {"check-mp4", mp4.string()}});
    const json r = e2e::page_event(app, "files://recover", 120s);
    ASSERT_TRUE(r.value("recovered", json()).contains("ok")) << r;
    EXPECT_EQ(r["clip"]["ok"]["audio"].size(), 2u) << r;
    EXPECT_TRUE(r.value("exported", json()).contains("ok")) << r;
    const std::string streams =
        e2e::capture(fmt::format("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 {} 2>&1", mp4.string()));
    EXPECT_NE(streams.find("video"), std::string::npos) << streams;
    EXPECT_NE(streams.find("audio"), std::string::npos) << streams;
  }

  // A link in place of the recovery folder: nothing is recorded into, or cleared through, the
  // folder it points to.
  const fs::path elsewhere = home / "elsewhere";
  fs::create_directories(elsewhere / "scratch");
  mirel_testing::write_file(elsewhere / "scratch" / "keep.txt", "mine");
  fs::rename(recovery, home / "recovery-before");
  fs::create_directory_symlink(elsewhere, recovery);
  {
    e2e::Instance app(home);
    e2e::launch_check(app, home, {{"check-run", "files"}, {"check-step", "record"}});
    const json r = e2e::page_event(app, "files://record", 60s);
    const std::string refused = r.value("started", json::object()).value("error", "");
    EXPECT_TRUE(refused.starts_with("recovery dir: ")) << r;
    EXPECT_NE(refused.find("symbolic link"), std::string::npos) << r;
  }
  EXPECT_EQ(mirel_testing::read_file(elsewhere / "scratch" / "keep.txt"), "mine");
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(elsewhere)) ++entries;
  EXPECT_EQ(entries, 1u);
}

}  // namespace
