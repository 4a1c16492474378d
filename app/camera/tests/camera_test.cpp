#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "mirel_camera/camera_track_writer.h"
#include "mirel_camera/jpeg.h"
#include "mirel_testing/support.h"
#include "tarno_lib/camera/camera.h"

namespace tarno_lib::camera {
namespace {

using mirel_testing::TempDir;
using mirel_testing::write_file;
namespace fs = std::filesystem;

// A JPEG whose width tells the frames apart.
std::vector<uint8_t> jpeg_of_width(uint32_t width) {
  std::vector<uint8_t> pixels(size_t{width} * 2 * 4, 128);
  return *mirel_camera::encode_jpeg(pixels, width, 2);
}

// A track with frames at the given times; frame i is (i + 1) * 2 pixels wide, or bad bytes.
void write_track(const fs::path& folder, const std::vector<double>& times, size_t bad_frame = SIZE_MAX) {
  auto writer = mirel_camera::CameraTrackWriter::create(folder / kTrackFileName);
  ASSERT_TRUE(writer);
  for (size_t i = 0; i < times.size(); ++i) {
    std::vector<uint8_t> bytes = i == bad_frame ? std::vector<uint8_t>{1, 2, 3} : jpeg_of_width((i + 1) * 2);
    ASSERT_EQ(writer->write_frame(times[i], bytes), true);
  }
  ASSERT_TRUE(std::move(*writer).finish());
}

TEST(TakeCameraTrack, FrameForATime) {
  TempDir dir;
  write_track(dir.path(), {1.0, 2.0, 2.0, 3.0});
  auto take = open_camera_track(dir.path());
  ASSERT_TRUE(take);
  struct Case {
    double t;
    uint32_t width;  // of the frame expected
  };
  const std::vector<Case> cases = {
      {0.0, 2}, {std::nan(""), 2}, {1.0, 2}, {1.5, 2}, {2.0, 6}, {2.5, 6}, {3.0, 8}, {99.0, 8},
  };
  for (const Case& c : cases) {
    auto picture = frame_at(c.t, CameraBubble::Shown, take);
    ASSERT_TRUE(picture) << c.t;
    EXPECT_EQ(picture->width, c.width) << "t = " << c.t;
  }
  EXPECT_FALSE(frame_at(1.0, CameraBubble::Hidden, take));
  EXPECT_FALSE(frame_at(1.0, CameraBubble::Shown, nullptr));
}

TEST(TakeCameraTrack, CacheHoldsOneFrameAndSurvivesBadFrames) {
  TempDir dir;
  write_track(dir.path(), {0.0, 1.0, 2.0}, 1);
  auto take = open_camera_track(dir.path());
  ASSERT_TRUE(take);
  auto first = frame_at(0.1, CameraBubble::Shown, take);
  ASSERT_TRUE(first);
  EXPECT_EQ(frame_at(0.9, CameraBubble::Shown, take), first);  // the same shared picture, not decoded again
  EXPECT_FALSE(frame_at(1.5, CameraBubble::Shown, take));      // bytes that do not decode
  EXPECT_FALSE(frame_at(1.5, CameraBubble::Shown, take));
  EXPECT_EQ(frame_at(0.5, CameraBubble::Shown, take), first);  // what was cached stays
  auto third = frame_at(2.0, CameraBubble::Shown, take);
  ASSERT_TRUE(third);
  EXPECT_EQ(third->width, 6u);
  auto again = frame_at(0.0, CameraBubble::Shown, take);
  EXPECT_NE(again, first);  // the cache held the third frame in between
  EXPECT_EQ(again->width, 2u);
}

TEST(TakeCameraTrack, CountingAndOpeningMissingOrEmptyTracks) {
  TempDir dir;
  EXPECT_EQ(open_track(dir.path()), 0u);
  EXPECT_FALSE(open_camera_track(dir.path()));
  write_file(dir / kTrackFileName, "");
  EXPECT_EQ(open_track(dir.path()), 0u);
  EXPECT_FALSE(open_camera_track(dir.path()));
  write_track(dir.path(), {});
  EXPECT_EQ(open_track(dir.path()), 0u);
  EXPECT_FALSE(open_camera_track(dir.path()));
  write_track(dir.path(), {0.0, 0.5});
  EXPECT_EQ(open_track(dir.path()), 2u);
  EXPECT_TRUE(open_camera_track(dir.path()));
}

TEST(TakeCameraTrack, CopyTrack) {
  TempDir dir;
  fs::create_directory(dir / "take");
  // Nothing to copy: success, and no destination folder.
  ASSERT_TRUE(copy_track(dir / "take", dir / "bundle" / "camera"));
  EXPECT_FALSE(fs::exists(dir / "bundle"));

  write_track(dir / "take", {0.0});
  write_file(dir / "old.mcam", "old");
  fs::create_directories(dir / "bundle" / "camera");
  fs::copy_file(dir / "old.mcam", dir / "bundle" / "camera" / kTrackFileName);
  ASSERT_TRUE(copy_track(dir / "take", dir / "bundle" / "camera"));
  EXPECT_EQ(open_track(dir / "bundle" / "camera"), 1u);

  write_file(dir / "blocker", "a file where the folder should be");
  auto blocked = copy_track(dir / "take", dir / "blocker" / "camera");
  ASSERT_FALSE(blocked);
  EXPECT_TRUE(blocked.error().starts_with("camera: ")) << blocked.error();
}

}  // namespace
}  // namespace tarno_lib::camera
