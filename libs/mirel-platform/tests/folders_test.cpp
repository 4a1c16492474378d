#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "mirel_platform/folders.h"
#include "mirel_testing/support.h"

namespace folders = mirel_platform::folders;
using mirel_testing::ScopedEnv;
using mirel_testing::TempDir;

TEST(Folders, XdgVariablesAndHomeFallback) {
  TempDir dir;
  {
    ScopedEnv config("XDG_CONFIG_HOME", (dir / "cfg").string());
    ScopedEnv data("XDG_DATA_HOME", (dir / "data").string());
    EXPECT_EQ(folders::roaming_app_data(), dir / "cfg" / "com.tarno.desktop");
    EXPECT_EQ(folders::local_app_data(), dir / "data" / "com.tarno.desktop");
  }
  {
    // A relative XDG value is not a base folder: HOME decides.
    ScopedEnv config("XDG_CONFIG_HOME", std::string("relative/cfg"));
    ScopedEnv data("XDG_DATA_HOME", std::nullopt);
    ScopedEnv home("HOME", dir.path().string());
    EXPECT_EQ(folders::roaming_app_data(), dir / ".config" / "com.tarno.desktop");
    EXPECT_EQ(folders::local_app_data(), dir / ".local/share" / "com.tarno.desktop");
  }
  {
    ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
    ScopedEnv home("HOME", std::nullopt);
    EXPECT_FALSE(folders::roaming_app_data().has_value());
  }
}

TEST(Folders, TempDirIsCreatedPrivate) {
  TempDir dir;
  ScopedEnv cache("XDG_CACHE_HOME", (dir / "cache").string());
  auto temp = folders::temp_dir();
  ASSERT_TRUE(temp.has_value()) << temp.error();
  EXPECT_EQ(*temp, dir / "cache" / "com.tarno.desktop" / "temp");
  struct stat info {};
  ASSERT_EQ(::stat(temp->c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // A folder left open to others is narrowed back to this user.
  ASSERT_EQ(::chmod(temp->c_str(), 0777), 0);
  ASSERT_TRUE(folders::temp_dir().has_value());
  ASSERT_EQ(::stat(temp->c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(Folders, PrivateDirRefusesLinksFilesAndOtherOwners) {
  TempDir dir;
  std::filesystem::create_directory(dir / "real");
  std::filesystem::create_directory_symlink(dir / "real", dir / "link");
  auto linked = folders::ensure_private_dir(dir / "link");
  ASSERT_FALSE(linked.has_value());
  EXPECT_NE(linked.error().find("is a symbolic link"), std::string::npos) << linked.error();

  mirel_testing::write_file(dir / "file", "x");
  auto file = folders::ensure_private_dir(dir / "file");
  ASSERT_FALSE(file.has_value());
  EXPECT_NE(file.error().find("is not a directory"), std::string::npos) << file.error();

  if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
  std::filesystem::create_directory(dir / "foreign");
  ASSERT_EQ(::chown((dir / "foreign").c_str(), 65534, 65534), 0);
  auto foreign = folders::ensure_private_dir(dir / "foreign");
  ASSERT_FALSE(foreign.has_value());
  EXPECT_NE(foreign.error().find("is owned by uid 65534"), std::string::npos) << foreign.error();
}

TEST(Folders, CreatePrivateDirsMakesEachMissingLevelPrivate) {
  TempDir dir;
  ASSERT_TRUE(folders::create_private_dirs(dir / "a" / "b" / "c"));
  for (const auto& level : {dir / "a", dir / "a" / "b", dir / "a" / "b" / "c"}) {
    EXPECT_EQ(mirel_testing::file_mode(level), 0700u) << level;
  }
  // Existing folders are left as they are; a file in the way is an error, not a folder.
  std::filesystem::permissions(dir / "a", std::filesystem::perms(0755));
  EXPECT_TRUE(folders::create_private_dirs(dir / "a" / "b"));
  EXPECT_EQ(mirel_testing::file_mode(dir / "a"), 0755u);
  mirel_testing::write_file(dir / "file", "x");
  auto blocked = folders::create_private_dirs(dir / "file" / "sub");
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error(), "create " + (dir / "file").string() + ": Not a directory (os error 20)");
}
