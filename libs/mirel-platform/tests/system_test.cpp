#include <array>
#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include "mirel_platform/atomic_file.h"
#include "mirel_platform/system.h"
#include "mirel_testing/support.h"

using mirel_testing::TempDir;

TEST(System, RandomBytesFillTheBuffer) {
  std::array<std::byte, 64> a{}, b{};
  ASSERT_TRUE(mirel_platform::random_bytes(a).has_value());
  ASSERT_TRUE(mirel_platform::random_bytes(b).has_value());
  EXPECT_NE(a, b);
}

TEST(System, FreeDiskSpace) {
  auto space = mirel_platform::free_disk_space("/");
  ASSERT_TRUE(space.has_value()) << space.error();
  EXPECT_GT(*space, 0u);
  auto missing = mirel_platform::free_disk_space("/no/such/folder");
  ASSERT_FALSE(missing.has_value());
  EXPECT_NE(missing.error().find("/no/such/folder"), std::string::npos);
}

TEST(AtomicFile, TempNameReplacesTheExtension) {
  EXPECT_EQ(mirel_platform::temp_path_for("/t/project.json", "json.tmp"), "/t/project.json.tmp");
  EXPECT_EQ(mirel_platform::temp_path_for("/t/mic.denoise.wav", "wav.part"), "/t/mic.denoise.wav.part");
  EXPECT_EQ(mirel_platform::temp_path_for("/t/model", "bin.part"), "/t/model.bin.part");
}

TEST(AtomicFile, ReplacesTheTargetAndLeavesNoTemporary) {
  TempDir dir;
  const auto target = dir / "project.json";
  mirel_testing::write_file(target, "old");
  ASSERT_TRUE(mirel_platform::write_file_atomic(target, "new contents", "json.tmp").has_value());
  EXPECT_EQ(mirel_testing::read_file(target), "new contents");
  EXPECT_FALSE(std::filesystem::exists(dir / "project.json.tmp"));

  // A folder that does not exist: an error naming the temporary file, nothing written.
  auto failed = mirel_platform::write_file_atomic(dir / "missing" / "p.json", "x", "json.tmp");
  ASSERT_FALSE(failed.has_value());
  EXPECT_NE(failed.error().find("p.json.tmp"), std::string::npos) << failed.error();
}

TEST(System, StderrCaptureTakesTheStreamAndPutsItBack) {
  // What a library prints while the capture runs is handed back, not shown; the stream itself
  // (and a second capture) works as before afterwards.
  mirel_platform::StderrCapture capture;
  std::fputs("adapter probe: device refused\n", stderr);
  std::fflush(stderr);
  EXPECT_EQ(capture.finish(), "adapter probe: device refused\n");
  EXPECT_EQ(capture.finish(), "");

  testing::internal::CaptureStderr();
  std::fputs("visible again\n", stderr);
  std::fflush(stderr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "visible again\n");
}

// Run by CTest beside the desktop's tests, a unit test cannot reach their X display: a window it marks
// for leaving out of captures would have the server redirect every window of a capture under test.
TEST(TestServices, UnitTestsRunWithoutTheDesktopsDisplay) {
  if (!std::getenv("TARNO_TEST_SERVICES")) GTEST_SKIP() << "not run beside the test services";
  EXPECT_EQ(std::getenv("DISPLAY"), nullptr) << "CTest runs unit tests without DISPLAY (cmake/TarnoTargets.cmake)";
}
