#include "tarno_lib/session/take_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "mirel_testing/support.h"

namespace tarno_lib::session {
namespace {

namespace fs = std::filesystem;
using mirel_testing::TempDir;

std::vector<std::string> names(const std::vector<fs::path>& paths) {
  std::vector<std::string> out;
  for (const fs::path& p : paths) out.push_back(p.filename().string());
  return out;
}

TEST(SessionNames, OnlyPlainNumbersThatFitCount) {
  struct Case {
    const char* name;
    std::optional<uint64_t> number;
  } cases[] = {{"17", 17}, {"+12", 12}, {"099", 99},     {"0", 0},   {"+", {}},  {"", {}},
               {"-1", {}}, {"12a", {}}, {"scratch", {}}, {" 1", {}}, {"1.5", {}}};
  for (const Case& c : cases) {
    auto parsed = parse_session_name(fs::path("/r") / c.name);
    if (c.number) {
      ASSERT_TRUE(parsed) << c.name;
      EXPECT_TRUE(*parsed == SessionNumber(*c.number)) << c.name;
    } else {
      EXPECT_FALSE(parsed) << c.name;
    }
  }
  // 2^64 still fits in 128 bits; 2^128 does not.
  EXPECT_TRUE(parse_session_name("18446744073709551616"));
  EXPECT_EQ(session_name(*parse_session_name("18446744073709551616")), "18446744073709551616");
  EXPECT_EQ(session_name(~SessionNumber(0)), "340282366920938463463374607431768211455");
  EXPECT_FALSE(parse_session_name("340282366920938463463374607431768211456"));
  EXPECT_EQ(session_name(0), "0");
}

TEST(TakeFolders, ListsRealNumberedFoldersNewestFirstAndSkipsLinks) {
  TempDir dir;
  TempDir elsewhere;
  for (const char* name : {"17", "scratch", "+12", "099"}) fs::create_directory(dir / name);
  mirel_testing::write_file(dir / "5", "a file");
  fs::create_directory_symlink(elsewhere.path(), dir / "50");
  EXPECT_EQ(names(list_sessions(dir.path())), (std::vector<std::string>{"099", "17", "+12"}));
  EXPECT_TRUE(list_sessions(dir / "missing").empty());
}

TEST(TakeFolders, SameTakeComparesNumbersElsePaths) {
  EXPECT_TRUE(same_take_folder("/r/012", "/other/+12"));
  EXPECT_FALSE(same_take_folder("/r/12", "/r/13"));
  EXPECT_TRUE(same_take_folder("/r/scratch", "/r/./scratch"));
  EXPECT_FALSE(same_take_folder("/r/scratch", "/s/scratch"));
}

TEST(TakeFolders, PruningKeepsTheNewestAndTheOpenTake) {
  TempDir dir;
  for (const char* name : {"100", "200", "300", "400"}) fs::create_directory(dir / name);
  const fs::path made = new_take_folder(dir.path(), 50, dir / "200");
  EXPECT_EQ(made.filename(), "401");
  EXPECT_EQ(names(list_sessions(dir.path())), (std::vector<std::string>{"401", "400", "200"}));
}

TEST(TakeFolders, PruningNeverDeletesThroughALink) {
  TempDir dir;
  TempDir outside;
  mirel_testing::write_file(outside / "keep.txt", "mine");
  fs::create_directory(dir / "100");
  fs::create_directory_symlink(outside.path(), dir / "100" / "pictures");
  fs::create_directory_symlink(outside.path(), dir / "150");
  fs::create_directory(dir / "200");
  new_take_folder(dir.path(), 1'000, std::nullopt);
  EXPECT_FALSE(fs::exists(dir / "100"));
  EXPECT_TRUE(fs::is_symlink(dir / "150"));
  EXPECT_EQ(mirel_testing::read_file(outside / "keep.txt"), "mine");
}

TEST(TakeFolders, NamesNeverRepeatOrGoBack) {
  TempDir dir;
  const fs::path first = new_take_folder(dir.path(), 5'000, std::nullopt);
  const fs::path same_ms = new_take_folder(dir.path(), 5'000, std::nullopt);
  const fs::path clock_back = new_take_folder(dir.path(), 10, std::nullopt);
  EXPECT_EQ(first.filename(), "5000");
  EXPECT_EQ(same_ms.filename(), "5001");
  EXPECT_EQ(clock_back.filename(), "5002");
  TempDir empty;
  EXPECT_EQ(new_take_folder(empty.path(), 0, std::nullopt).filename(), "1");
}

TEST(TakeFolders, NewFoldersArePrivate) {
  TempDir dir;
  const fs::path recovery = dir / "tarno-recovery";
  const fs::path made = new_take_folder(recovery, 42, std::nullopt);
  for (const fs::path& p : {recovery, made}) {
    struct stat info {};
    ASSERT_EQ(::stat(p.c_str(), &info), 0) << p;
    EXPECT_EQ(info.st_mode & 0777, 0700u) << p;
  }
}

TEST(DiskCheck, RefusesBelowTheNeedAndWarnsBelowFiveMinutes) {
  constexpr uint64_t kNeed = 2'147'483'648;
  EXPECT_EQ(disk_write_rate(std::nullopt), 62'208'000u);
  EXPECT_EQ(disk_write_rate(CaptureSize{2560, 1440}), 110'592'000u);
  EXPECT_EQ(disk_write_rate(CaptureSize{0, 0}), 1u);
  struct Case {
    std::optional<CaptureSize> size;
    std::optional<uint64_t> free;
    std::optional<std::string> refusal;
    std::optional<std::string> warning;
  } cases[] = {
      {std::nullopt, kNeed - 1, R"(#disk-too-low {"free":"2.1 GB","mbps":59,"need":"2.1 GB"})", {}},
      {std::nullopt, kNeed, {}, R"(#disk-low {"free":"2.1 GB","minutes":0})"},
      {std::nullopt, 5'000'000'000, {}, R"(#disk-low {"free":"5.0 GB","minutes":1})"},
      {std::nullopt, 18'662'400'000, {}, {}},
      {std::nullopt, 18'662'399'999, {}, R"(#disk-low {"free":"18.7 GB","minutes":4})"},
      {CaptureSize{2560, 1440}, 3'317'759'999, R"(#disk-too-low {"free":"3.3 GB","mbps":105,"need":"3.3 GB"})", {}},
      {CaptureSize{2560, 1440}, std::nullopt, {}, {}},
      {CaptureSize{0xFFFFFFFF, 0xFFFFFFFF},
       ~uint64_t(0) - 1,
       R"(#disk-too-low {"free":"18446744073.7 GB","mbps":17592186044415,"need":"18446744073.7 GB"})",
       {}},
  };
  for (const Case& c : cases) {
    const DiskCheck check = check_disk(c.size, c.free);
    EXPECT_EQ(check.refusal, c.refusal);
    EXPECT_EQ(check.warning, c.warning);
  }
}

TEST(DiskCheck, FreeSpaceOfAFolderNotMadeYetIsItsAncestors) {
  TempDir dir;
  auto deep = free_disk_space(dir / "not" / "made" / "yet");
  auto here = free_disk_space(dir.path());
  ASSERT_TRUE(deep);
  ASSERT_TRUE(here);
  EXPECT_GT(*deep, 0u);
}

}  // namespace
}  // namespace tarno_lib::session
