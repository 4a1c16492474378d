// Bundles and the recovery storage through the real executable: a recorded and cut take saved as a
// bundle by one instance and opened by the next, damaged bundles that leave the open take as it
// was, the commands a recording refuses, and clearing the storage beside a link to a user's folder.

#include <gtest/gtest.h>

#include "mirel_audio/wav.h"
#include "mirel_testing/services.h"
#include "storage_take.h"
#include "tarno_lib/frame_store/frame_store.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using nlohmann::json;

using e2e::copy_folder;
using e2e::error;

TEST(Bundles, ASavedTakeOpensOnTheNextStartAndDamagedBundlesLeaveTheOpenTake) {
  MIREL_REQUIRE_TEST_SERVICES();
  mirel_testing::TempDir home;
  e2e::Sound sound;
  e2e::MovingWindow window;
  const fs::path bundle = home / "bundles" / "take";

  // A take recorded, cut and saved as a bundle.
  json saved;
  {
    e2e::Instance app(home);
    e2e::launch_check(app, home, {{"check-run", "bundles"}, {"check-step", "save"}, {"check-bundle", bundle.string()}});
    saved = e2e::page_event(app, "bundles://save", 90s);
  }
  ASSERT_EQ(saved.value("saved", json()), (json{{"ok", nullptr}})) << saved;
  ASSERT_TRUE(saved["finished"].contains("ok")) << saved;
  const fs::path recovery = e2e::recovery_folder(home);
  const std::optional<fs::path> recorded = e2e::newest_take(recovery);
  ASSERT_TRUE(recorded);
  copy_folder(*recorded, home / "recorded");  // clearing the storage removes the original

  // Damaged copies: an index cut inside its first record, no project, a picture of another size
  // than its entry says (the older layout).
  const fs::path cut = home / "bundles" / "cut", unnamed = home / "bundles" / "no-project",
                 wrong = home / "bundles" / "wrong-size";
  copy_folder(bundle, cut);
  fs::resize_file(cut / "frames" / "index.bin", 10);
  copy_folder(bundle, unnamed);
  fs::remove(unnamed / "project.json");
  fs::create_directories(wrong / "frames");
  fs::copy_file(bundle / "project.json", wrong / "project.json");
  mirel_testing::write_file(wrong / "frames" / "index.json", R"([{"n":0,"t":0,"w":64,"h":64}])");
  ASSERT_EQ(e2e::capture("convert -size 32x32 xc:red PNG32:" + (wrong / "frames" / "00000.png").string() + " 2>&1"),
            "");

  // Beside the takes: a link to a folder of the user's, which clearing must not reach through.
  fs::create_directories(home / "mine");
  mirel_testing::write_file(home / "mine" / "keep.txt", "mine");
  fs::create_directory_symlink(home / "mine", recovery / "900");

  e2e::Instance app(home);
  e2e::launch_check(app, home,
                    {{"check-run", "bundles"},
                     {"check-step", "open"},
                     {"check-bundle", bundle.string()},
                     {"check-damaged", cut.string() + "|" + unnamed.string() + "|" + wrong.string()},
                     {"check-recovery", recovery.string()}});
  const json r = e2e::page_event(app, "bundles://open", 120s);
  ASSERT_TRUE(r.contains("opened")) << r;

  EXPECT_EQ(r["started"], (json{{"ok", nullptr}})) << r;
  EXPECT_EQ(r["while_recording"]["open"], error("Can't open a bundle while recording."));
  EXPECT_EQ(r["while_recording"]["recover"], error("Can't recover a take while recording."));
  EXPECT_EQ(r["while_recording"]["clear"], error("Can't clear storage while recording."));
  ASSERT_TRUE(r["clip_before"].contains("ok")) << r;

  const std::string expected[] = {"frame index: the bundle holds no readable frame", "No such file or directory",
                                  "00000.png is 32x32, its index entry says 64x64"};
  ASSERT_EQ(r["damaged"].size(), 3u) << r;
  for (size_t i = 0; i < 3; ++i) {
    const json& damaged = r["damaged"][i];
    SCOPED_TRACE(damaged["dir"].get<std::string>());
    ASSERT_TRUE(damaged["opened"].contains("error")) << damaged;
    EXPECT_NE(damaged["opened"]["error"].get<std::string>().find(expected[i]), std::string::npos) << damaged;
    EXPECT_EQ(damaged["clip"], r["clip_before"]);
  }
  EXPECT_EQ(r["in_recovery"]["open"], error("a bundle can't be kept in the recovery folder"));
  EXPECT_EQ(r["in_recovery"]["save"], error("a bundle can't be kept in the recovery folder"));

  // The bundle opens as the take that was saved, with its cut.
  ASSERT_TRUE(r["opened"].contains("ok")) << r;
  EXPECT_EQ(r["opened"]["ok"]["frames"], saved["finished"]["ok"]["frames"]);
  EXPECT_EQ(r["clip"], saved["clip"]);
  const fs::path scratch = recovery / "scratch";
  EXPECT_EQ(mirel_testing::read_file(scratch / "frames.raw"),
            mirel_testing::read_file(home / "recorded" / "frames.raw"));
  auto opened = tarno_lib::frame_store::FrameStore::open(scratch);
  auto original = tarno_lib::frame_store::FrameStore::open(home / "recorded");
  ASSERT_TRUE(opened && original);
  ASSERT_EQ((*opened)->size(), (*original)->size());
  const auto &a = (*opened)->entries(), &b = (*original)->entries();
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(std::tie(a[i].offset, a[i].length, a[i].width, a[i].height),
              std::tie(b[i].offset, b[i].length, b[i].width, b[i].height));
    // Times keep their distances from the first frame, to the bundle's 100 ns.
    EXPECT_NEAR(double(a[i].timestamp - a[0].timestamp), double(b[i].timestamp - b[0].timestamp), 100) << i;
  }
  for (const char* name : {"mic.wav", "system.wav"}) {
    auto there = mirel_audio::read_wav(scratch / name), here = mirel_audio::read_wav(home / "recorded" / name);
    ASSERT_TRUE(there && here) << name;
    EXPECT_GT(here->frames(), 48'000u) << name;
    EXPECT_EQ(there->samples, here->samples) << name;
  }
  EXPECT_GT(fs::file_size(home / "recorded" / "camera.mcam"), 1000u);
  EXPECT_EQ(mirel_testing::read_file(scratch / "camera.mcam"),
            mirel_testing::read_file(home / "recorded" / "camera.mcam"));

  // Clearing removes both recorded takes, keeps the open take's scratch folder and the user's files.
  EXPECT_EQ(r["storage_before"]["ok"]["sessions"], 2) << r;
  EXPECT_GT(r["cleared"]["ok"].get<double>(), 0) << r;
  EXPECT_EQ(r["storage_after"]["ok"]["sessions"], 0) << r;
  EXPECT_FALSE(fs::exists(*recorded));
  EXPECT_TRUE(fs::exists(scratch / "frames.raw"));
  EXPECT_EQ(mirel_testing::read_file(home / "mine" / "keep.txt"), "mine");
  EXPECT_EQ(r["offered"], (json{{"ok", nullptr}}));
}

}  // namespace
