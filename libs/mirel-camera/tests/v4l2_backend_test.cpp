#include <gtest/gtest.h>

#include <filesystem>

#include "mirel_camera/camera_capture.h"
#include "mirel_camera/v4l2_backend.h"
#include "mirel_testing/support.h"

namespace mirel_camera {
namespace {

using mirel_testing::TempDir;
using mirel_testing::write_file;

// A device folder whose video nodes are not cameras: a plain file and a link to a character device
// that is no V4L2 device.
TEST(V4l2Backend, NodesThatAreNoCamerasAreNotListed) {
  TempDir dir;
  write_file(dir / "video0", "not a device");
  std::filesystem::create_symlink("/dev/null", dir / "video1");
  auto backend = std::make_shared<V4l2Backend>(dir.path().string());
  auto devices = backend->list_devices();
  ASSERT_TRUE(devices) << devices.error();
  EXPECT_TRUE(devices->empty());

  // Neither the first device nor a path given as the id is opened.
  for (std::optional<std::string> id :
       {std::optional<std::string>{}, std::optional<std::string>{(dir / "video0").string()},
        std::optional<std::string>{"/dev/null"}}) {
    auto started = start_camera(backend, id);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), "camera unavailable");
  }
  auto opened = backend->open({"/dev/null", "null"});
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), "not a listed camera device");
}

TEST(V4l2Backend, SystemListIsAnswered) {
  // The machines the tests run on have no camera; either way listing is not an error.
  auto devices = list_camera_devices();
  ASSERT_TRUE(devices) << devices.error();
  if (devices->empty()) {
    auto started = start_camera(std::nullopt);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), "camera unavailable");
  }
}

}  // namespace
}  // namespace mirel_camera
