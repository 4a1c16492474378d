#include <gtest/gtest.h>
#include <mirel_testing/support.h>

#include <optional>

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
