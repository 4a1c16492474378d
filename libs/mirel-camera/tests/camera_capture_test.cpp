#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "mirel_camera/camera_capture.h"
#include "mirel_camera/camera_track.h"
#include "mirel_camera/jpeg.h"
#include "mirel_camera/synthetic_backend.h"
#include "mirel_platform/perf_counter.h"
#include "mirel_testing/support.h"

namespace mirel_camera {
namespace {

using namespace std::chrono_literals;
using Kind = SyntheticStep::Kind;
using mirel_testing::TempDir;

SyntheticCamera camera(std::string id, std::string name, uint32_t width = 640, uint32_t height = 480) {
  SyntheticCamera c;
  c.device = {std::move(id), std::move(name)};
  c.modes = {{30, width, height, pack_rate(30, 1), 0}};
  return c;
}

SyntheticStep frame(int64_t time_hns) { return {Kind::Frame, time_hns, {}, {}}; }
SyntheticStep stall(std::chrono::milliseconds how_long) { return {Kind::Stall, 0, how_long, {}}; }

// Waits until the thread has been answered `count` reads, so a scripted end has been delivered.
bool wait_for_reads(const SyntheticBackend& backend, uint64_t count) {
  auto deadline = std::chrono::steady_clock::now() + 5s;
  while (backend.record().reads < count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

bool wait_for_frames(const CameraCapture& capture, uint64_t count) {
  auto deadline = std::chrono::steady_clock::now() + 5s;
  while (capture.frames_written() < count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(CameraCapture, DeviceChoice) {
  struct Case {
    const char* what;
    std::vector<SyntheticCamera> cameras;
    std::optional<std::string> id;
    std::optional<std::string> opened;  // absent: the start fails with "camera unavailable"
  };
  const std::vector<Case> cases = {
      {"no id takes the first", {camera("a", "Cam A"), camera("b", "Cam B")}, std::nullopt, "a"},
      {"an id takes its device", {camera("a", "Cam A"), camera("b", "Cam B")}, "b", "b"},
      {"ids match byte for byte", {camera("a", "Cam A"), camera("b", "Cam B")}, "B", std::nullopt},
      {"no devices", {}, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    auto backend = std::make_shared<SyntheticBackend>(c.cameras);
    auto started = start_camera(backend, c.id);
    if (!c.opened) {
      ASSERT_FALSE(started) << c.what;
      EXPECT_EQ(started.error(), "camera unavailable") << c.what;
      continue;
    }
    ASSERT_TRUE(started) << c.what << ": " << started.error();
    EXPECT_EQ(backend->record().opened_id, c.opened) << c.what;
    EXPECT_EQ(stop_camera(*started), 0u) << c.what;  // never had a track
    EXPECT_TRUE(backend->record().shut_down) << c.what;
  }
}

TEST(CameraCapture, SetupFailuresAndFallback) {
  auto broken = camera("a", "Cam A");
  broken.open_error = "busy";
  auto refusing = camera("a", "Cam A");
  refusing.refuse_modes = true;
  refusing.refuse_current_size = "no format";
  auto sizeless = camera("a", "Cam A");
  sizeless.modes.clear();
  sizeless.current = {0, 0, 0};
  const std::vector<std::pair<SyntheticCamera, std::string>> cases = {
      {broken, "Cam A is unavailable (busy)"},
      {refusing, "Cam A has no usable format (no format)"},
      {sizeless, "Cam A reported no frame size"},
  };
  for (const auto& [cam, error] : cases) {
    auto started = start_camera(std::make_shared<SyntheticBackend>(std::vector{cam}), std::nullopt);
    ASSERT_FALSE(started) << error;
    EXPECT_EQ(started.error(), error);
  }

  // A refused mode falls back to the device's current size.
  auto fallback = camera("a", "Cam A");
  fallback.refuse_modes = true;
  fallback.current = {1280, 720, 0};
  auto backend = std::make_shared<SyntheticBackend>(std::vector{fallback});
  auto started = start_camera(backend, std::nullopt);
  ASSERT_TRUE(started) << started.error();
  EXPECT_TRUE(backend->record().used_current_size);
  EXPECT_EQ(started->output_size(), (PictureSize{960, 540}));
  EXPECT_TRUE(stop_camera(*started));
}

TEST(CameraCapture, ChosenModeIsAppliedAndWidePicturesShrink) {
  auto cam = camera("a", "Cam A");
  cam.modes = {
      {30, 1920, 1080, pack_rate(30, 1), 0}, {30, 1280, 720, pack_rate(30, 1), 0}, {15, 640, 480, pack_rate(15, 1), 0}};
  auto backend = std::make_shared<SyntheticBackend>(std::vector{cam});
  auto started = start_camera(backend, std::nullopt);
  ASSERT_TRUE(started) << started.error();
  ASSERT_TRUE(backend->record().applied_mode);
  EXPECT_EQ(backend->record().applied_mode->width, 1280u);
  EXPECT_EQ(backend->record().applied_mode->packed_rate, pack_rate(30, 1));
  EXPECT_EQ(started->output_size(), (PictureSize{960, 540}));

  Picture picture;
  for (auto deadline = std::chrono::steady_clock::now() + 5s; !picture && std::chrono::steady_clock::now() < deadline;)
    picture = latest_picture(*started);
  ASSERT_TRUE(picture);
  auto image = decode_jpeg(*picture);
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(image->width, 960u);
  EXPECT_EQ(image->height, 540u);
  EXPECT_TRUE(stop_camera(*started));
}

// Frames, a jump in the device's clock, a read error, then stop: the records before the error stay.
TEST(CameraCapture, TrackFollowsTheTimeBaseAndSurvivesAReadError) {
  TempDir dir;
  auto cam = camera("a", "Cam A", 64, 48);
  cam.script = {stall(300ms),      frame(0),          frame(333'333),
                stall(100ms),      frame(50'000'000), frame(50'333'333),
                frame(50'666'666), stall(50ms),       {Kind::ReadError, 0, {}, "device gone"}};
  auto backend = std::make_shared<SyntheticBackend>(std::vector{cam});
  auto started = start_camera(backend, std::nullopt);
  ASSERT_TRUE(started) << started.error();
  const int64_t start_tick = mirel_platform::perf_counter::now_ticks();
  ASSERT_TRUE(begin_camera_track(*started, dir / "camera.mcam", start_tick, mirel_platform::perf_counter::frequency()));
  ASSERT_TRUE(wait_for_reads(*backend, cam.script.size()));  // up to the read error

  auto stopped = stop_camera(*started);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error(), "camera read: device gone");
  const auto again = std::chrono::steady_clock::now();
  EXPECT_EQ(stop_camera(*started), stopped);  // a second stop answers the same at once
  EXPECT_LT(std::chrono::steady_clock::now() - again, 100ms);

  auto track = CameraTrack::open(dir / "camera.mcam");
  ASSERT_TRUE(track) << track.error();
  ASSERT_EQ(track->frame_count(), 5u);
  const auto& index = track->index();
  EXPECT_GT(index[0].time, 0.2);  // on the counter: the first frame came after the 300 ms stall
  EXPECT_LT(index[0].time, 2.0);
  EXPECT_NEAR(index[1].time - index[0].time, 0.0333333, 1e-6);  // the device's own spacing
  EXPECT_GT(index[2].time - index[1].time, 0.05);               // a 5 s jump snaps to the counter
  EXPECT_LT(index[2].time - index[1].time, 0.25);
  EXPECT_NEAR(index[3].time - index[2].time, 0.0333333, 1e-6);
  for (size_t i = 0; i < index.size(); ++i) {
    auto image = decode_jpeg(*track->read_frame(i));
    ASSERT_TRUE(image) << image.error();
    EXPECT_EQ(image->width, 64u);
  }
}

TEST(CameraCapture, EndOfStreamIsReported) {
  auto cam = camera("a", "Cam A", 32, 32);
  cam.script = {frame(0), {Kind::EndOfStream, 0, {}, {}}};
  auto backend = std::make_shared<SyntheticBackend>(std::vector{cam});
  auto started = start_camera(backend, std::nullopt);
  ASSERT_TRUE(started);
  ASSERT_TRUE(wait_for_reads(*backend, 2));
  EXPECT_EQ(stop_camera(*started).error(), "the camera stopped sending frames");
}

TEST(CameraCapture, StalledDeviceStillClosesTheTrackWithinTheLimit) {
  TempDir dir;
  auto cam = camera("a", "Cam A", 32, 32);
  cam.script = {stall(200ms)};
  for (int i = 0; i < 40; ++i) cam.script.push_back(frame(i * 10'000));
  cam.script.push_back(stall(6s));
  auto started = start_camera(std::make_shared<SyntheticBackend>(std::vector{cam}), std::nullopt);
  ASSERT_TRUE(started);
  ASSERT_TRUE(
      begin_camera_track(*started, dir / "camera.mcam", mirel_platform::perf_counter::now_ticks(), 1'000'000'000));
  ASSERT_TRUE(wait_for_frames(*started, 40));

  auto before = std::chrono::steady_clock::now();
  auto stopped = stop_camera(*started);
  auto waited = std::chrono::steady_clock::now() - before;
  ASSERT_TRUE(stopped) << stopped.error();
  EXPECT_EQ(*stopped, 40u);
  EXPECT_GE(waited, kCameraStopTimeout - 50ms);
  EXPECT_LT(waited, kCameraStopTimeout + 1s);
  auto track = CameraTrack::open(dir / "camera.mcam");
  ASSERT_TRUE(track);
  EXPECT_EQ(track->frame_count(), 40u);
}

TEST(CameraCapture, NewTrackFinishesThePreviousOne) {
  TempDir dir;
  auto cam = camera("a", "Cam A", 32, 32);
  cam.script = {stall(100ms), frame(0), frame(100'000), frame(200'000), stall(300ms)};
  auto started = start_camera(std::make_shared<SyntheticBackend>(std::vector{cam}), std::nullopt);
  ASSERT_TRUE(started);
  ASSERT_TRUE(
      begin_camera_track(*started, dir / "first.mcam", mirel_platform::perf_counter::now_ticks(), 1'000'000'000));
  ASSERT_TRUE(wait_for_frames(*started, 3));
  ASSERT_TRUE(
      begin_camera_track(*started, dir / "second.mcam", mirel_platform::perf_counter::now_ticks(), 1'000'000'000));
  EXPECT_EQ(started->frames_written(), 0u);
  ASSERT_TRUE(wait_for_frames(*started, 2));
  auto stopped = stop_camera(*started);
  ASSERT_TRUE(stopped) << stopped.error();
  EXPECT_EQ(CameraTrack::open(dir / "first.mcam")->frame_count(), 3u);
  EXPECT_EQ(CameraTrack::open(dir / "second.mcam")->frame_count(), *stopped);
  EXPECT_GE(*stopped, 2u);

  auto bad = start_camera(std::make_shared<SyntheticBackend>(std::vector{camera("a", "A")}), std::nullopt);
  ASSERT_TRUE(bad);
  auto attached = begin_camera_track(*bad, dir / "missing" / "camera.mcam", 0, 1);
  ASSERT_FALSE(attached);
  EXPECT_TRUE(attached.error().starts_with("camera file: "));
  EXPECT_EQ(stop_camera(*bad), 0u);
}

}  // namespace
}  // namespace mirel_camera
