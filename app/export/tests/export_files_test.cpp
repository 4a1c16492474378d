#include <gtest/gtest.h>
#include <mirel_testing/support.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "read_only_folder.h"
#include "tarno_lib/export/encoder_probe.h"
#include "tarno_lib/export/pending_file.h"

namespace tarno_lib::exports {
namespace {

using mirel_testing::read_file;
using mirel_testing::TempDir;
using mirel_testing::write_file;

size_t entries(const std::filesystem::path& dir) {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

TEST(PendingFile, TheTargetChangesOnlyOnCommit) {
  TempDir dir;
  const auto target = dir / "take.mp4";
  write_file(target, "old");
  {
    auto pending = PendingFile::create(target);
    ASSERT_TRUE(pending) << pending.error();
    EXPECT_EQ(pending->path().parent_path(), dir.path());
    EXPECT_TRUE(pending->path().filename().string().starts_with("take.mp4."));
    write_file(pending->path(), "half");
  }
  EXPECT_EQ(read_file(target), "old");
  EXPECT_EQ(entries(dir.path()), 1u);

  auto pending = PendingFile::create(target);
  ASSERT_TRUE(pending);
  write_file(pending->path(), "new");
  ASSERT_TRUE(pending->commit());
  EXPECT_EQ(read_file(target), "new");
  EXPECT_EQ(entries(dir.path()), 1u);
}

// A part file is the user's alone until it becomes the target, which then gets the usual mode.
TEST(PendingFile, IsPrivateUntilTheCommit) {
  TempDir dir;
  mirel_testing::ScopedEnv cache("XDG_CACHE_HOME", (dir / "cache").string());
  const mode_t umask_before = ::umask(022);
  auto pending = PendingFile::create(dir / "take.mp4");
  ASSERT_TRUE(pending) << pending.error();
  EXPECT_EQ(mirel_testing::file_mode(pending->path()), 0600u);
  write_file(pending->path(), "new");
  ASSERT_TRUE(pending->commit());
  ::umask(umask_before);
  EXPECT_EQ(mirel_testing::file_mode(dir / "take.mp4"), 0644u);
}

// A program killed mid-export leaves its part file; the next start removes it, and nothing else:
// not a file of the user's with such a name, not one put in its place, not through a link.
TEST(PendingFile, TheNextStartRemovesWhatAKilledExportLeft) {
  TempDir dir;
  mirel_testing::ScopedEnv cache("XDG_CACHE_HOME", (dir / "cache").string());
  auto killed_mid_export = [&](const std::string& name) {
    const pid_t child = ::fork();
    if (child == 0) {
      auto pending = PendingFile::create(dir / name);
      if (!pending) ::_exit(1);
      write_file(pending->path(), "half");
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_EQ(status, 0);
  };
  killed_mid_export("a.mp4");
  killed_mid_export("b.gif");
  killed_mid_export("c.mp4");
  killed_mid_export("d.mp4");
  std::vector<std::filesystem::path> parts;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    if (entry.path().extension() == ".part") parts.push_back(entry.path());
  std::sort(parts.begin(), parts.end());
  ASSERT_EQ(parts.size(), 4u);
  // c's part replaced by another file, d's by a link to a file of the user's.
  write_file(dir / "other", "someone else's");
  std::filesystem::rename(dir / "other", parts[2]);
  write_file(dir / "mine.txt", "mine");
  std::filesystem::remove(parts[3]);
  std::filesystem::create_symlink(dir / "mine.txt", parts[3]);
  write_file(dir / "e.mp4.0123456789ab.part", "the user's own");

  EXPECT_EQ(remove_left_part_files(), 2u);
  EXPECT_FALSE(std::filesystem::exists(parts[0]));
  EXPECT_FALSE(std::filesystem::exists(parts[1]));
  EXPECT_EQ(read_file(parts[2]), "someone else's");
  EXPECT_TRUE(std::filesystem::is_symlink(parts[3]));
  EXPECT_EQ(read_file(dir / "mine.txt"), "mine");
  EXPECT_EQ(read_file(dir / "e.mp4.0123456789ab.part"), "the user's own");
  EXPECT_EQ(remove_left_part_files(), 0u);  // the records went too
  EXPECT_EQ(entries(dir / "cache" / "com.tarno.desktop" / "temp" / "exports"), 0u);
}

TEST(PendingFile, AReadOnlyFolderIsRefusedWithTheSystemText) {
  TempDir dir;
  std::optional<testing::ReadOnlyFolder> read_only(dir.path());
  ASSERT_TRUE(read_only->active());
  auto pending = PendingFile::create(dir / "take.mp4");
  read_only.reset();
  ASSERT_FALSE(pending);
  EXPECT_TRUE(pending.error() == "Permission denied (os error 13)" ||
              pending.error() == "Operation not permitted (os error 1)")
      << pending.error();
}

TEST(EncoderProbe, FindsBothSoftwareEncodersAndLeavesNoFile) {
  TempDir dir;
  const auto found = mp4::probe_codecs(dir.path());
  EXPECT_TRUE(found.h264);
  EXPECT_TRUE(found.hevc);
  EXPECT_EQ(entries(dir.path()), 0u);

  std::optional<testing::ReadOnlyFolder> read_only(dir.path());
  ASSERT_TRUE(read_only->active());
  const auto nowhere = mp4::probe_codecs(dir.path());
  read_only.reset();
  EXPECT_FALSE(nowhere.h264);
  EXPECT_FALSE(nowhere.hevc);
  EXPECT_EQ(entries(dir.path()), 0u);
}

}  // namespace
}  // namespace tarno_lib::exports
