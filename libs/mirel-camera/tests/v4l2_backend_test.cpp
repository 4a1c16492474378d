#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "fake_v4l2_io.h"
#include "mirel_camera/camera_capture.h"
#include "mirel_camera/jpeg.h"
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

void wait_for_failure(const testing::FakeV4l2Io& io) {
  for (int i = 0; i < 1000 && !io.failed; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// A scripted device at video0 of the folder.
std::shared_ptr<testing::FakeV4l2Io> fake_device(const TempDir& dir, uint32_t fail_after, int fail_errno) {
  write_file(dir / "video0", "");
  auto io = std::make_shared<testing::FakeV4l2Io>();
  io->device_path = (dir / "video0").string();
  io->fail_after = fail_after;
  io->fail_errno = fail_errno;
  return io;
}

// The streaming path on a scripted device: mode choice over the enumerated sizes and rates, mmap
// buffers, YUYV conversion, and the end when the device goes away.
TEST(V4l2Backend, StreamsFromAScriptedDevice) {
  TempDir dir;
  auto io = fake_device(dir, 20, ENODEV);
  auto backend = std::make_shared<V4l2Backend>(dir.path().string(), io);
  auto devices = backend->list_devices();
  ASSERT_TRUE(devices) << devices.error();
  ASSERT_EQ(*devices, (std::vector<CameraDevice>{{io->device_path, "Fake Camera"}}));

  auto started = start_camera(backend, io->device_path);
  ASSERT_TRUE(started) << started.error();
  EXPECT_EQ(io->set_width, 160u);  // the widest size up to 960, at 30 fps
  EXPECT_EQ(io->set_period.numerator, 1u);
  EXPECT_EQ(io->set_period.denominator, 30u);
  EXPECT_EQ(started->output_size(), (PictureSize{160, 120}));

  Picture picture;
  for (int i = 0; i < 200 && !picture; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    picture = latest_picture(*started);
  }
  ASSERT_TRUE(picture);
  auto image = decode_jpeg(*picture);
  ASSERT_TRUE(image) << image.error();
  ASSERT_EQ(image->width, 160u);
  const uint8_t* middle = &image->pixels[(60 * 160 + 80) * 4];
  EXPECT_LT(middle[0], 60);   // blue
  EXPECT_LT(middle[1], 60);   // green
  EXPECT_GT(middle[2], 200);  // red

  wait_for_failure(*io);  // the device goes away after 20 frames
  EXPECT_EQ(stop_camera(*started).error(), "the camera stopped sending frames");
  EXPECT_FALSE(io->streaming);
  EXPECT_TRUE(io->closed);
}

TEST(V4l2Backend, ReadErrorEndsTheCapture) {
  TempDir dir;
  auto io = fake_device(dir, 3, EIO);
  auto started = start_camera(std::make_shared<V4l2Backend>(dir.path().string(), io), std::nullopt);
  ASSERT_TRUE(started) << started.error();
  wait_for_failure(*io);
  auto stopped = stop_camera(*started);
  ASSERT_FALSE(stopped);
  EXPECT_TRUE(stopped.error().starts_with("camera read: Input/output error")) << stopped.error();
}

}  // namespace
}  // namespace mirel_camera
