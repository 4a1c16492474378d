#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

#include "mirel_camera/camera_track.h"
#include "mirel_camera/camera_track_writer.h"
#include "mirel_testing/support.h"

namespace mirel_camera {
namespace {

using mirel_testing::read_file;
using mirel_testing::TempDir;
using mirel_testing::write_file;

std::vector<uint8_t> picture(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
  return bytes;
}

std::string header(uint32_t version = 1) {
  std::string bytes = "MCAM";
  bytes.append(reinterpret_cast<const char*>(&version), 4);
  return bytes;
}

std::string record(uint32_t length, double time, char fill = 'x') {
  std::string bytes(reinterpret_cast<const char*>(&length), 4);
  bytes.append(reinterpret_cast<const char*>(&time), 8);
  bytes.append(length, fill);
  return bytes;
}

TEST(CameraTrack, RoundTripKeepsTimesAndBytes) {
  TempDir dir;
  std::string path = dir / "camera.mcam";
  auto writer = CameraTrackWriter::create(path);
  ASSERT_TRUE(writer) << writer.error();
  const std::vector<std::pair<double, std::vector<uint8_t>>> frames = {
      {0.0, picture(1, 1)}, {0.5, picture(1000, 2)}, {0.5, picture(70000, 3)}, {2.25, picture(12, 4)}};
  for (const auto& [time, bytes] : frames) EXPECT_EQ(writer->write_frame(time, bytes), true);
  auto count = std::move(*writer).finish();
  ASSERT_TRUE(count);
  EXPECT_EQ(*count, frames.size());
  EXPECT_EQ(mirel_testing::file_mode(path), 0600u);

  auto track = CameraTrack::open(path);
  ASSERT_TRUE(track) << track.error();
  ASSERT_EQ(track->frame_count(), frames.size());
  uint64_t offset = 8;
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(track->index()[i].time, frames[i].first);
    EXPECT_EQ(track->index()[i].offset, offset + 12);
    offset += 12 + frames[i].second.size();
    EXPECT_EQ(track->read_frame(i), frames[i].second);
  }
  EXPECT_EQ(track->read_frame(frames.size()).error(), "no such camera frame");
}

TEST(CameraTrack, WriterRejectsBadFramesWithoutError) {
  TempDir dir;
  auto writer = CameraTrackWriter::create(dir / "camera.mcam");
  ASSERT_TRUE(writer);
  auto bytes = picture(10, 0);
  EXPECT_EQ(writer->write_frame(1.0, bytes), true);
  EXPECT_EQ(writer->write_frame(0.5, bytes), false);  // earlier than the last record
  EXPECT_EQ(writer->write_frame(1.0, bytes), true);   // equal times are allowed
  EXPECT_EQ(writer->write_frame(std::nan(""), bytes), false);
  EXPECT_EQ(writer->write_frame(std::numeric_limits<double>::infinity(), bytes), false);
  EXPECT_EQ(writer->write_frame(2.0, {}), false);
  std::vector<uint8_t> too_large(kMaxPictureBytes + 1);
  EXPECT_EQ(writer->write_frame(2.0, too_large), false);
  EXPECT_EQ(std::move(*writer).finish(), 2u);
  auto track = CameraTrack::open(dir / "camera.mcam");
  ASSERT_TRUE(track);
  EXPECT_EQ(track->frame_count(), 2u);
}

// The header and every accepted record are on the file at once, before any write-out or finish:
// a crash right after a frame keeps it.
TEST(CameraTrack, RecordsReachTheFileBeforeAnyWriteOut) {
  TempDir dir;
  std::string path = dir / "camera.mcam";
  auto writer = CameraTrackWriter::create(path);
  ASSERT_TRUE(writer);
  EXPECT_EQ(std::filesystem::file_size(path), 8u);
  auto opened = CameraTrack::open(path);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(opened->frame_count(), 0u);

  ASSERT_TRUE(writer->write_frame(0.1, picture(100, 9)));
  ASSERT_TRUE(writer->write_frame(0.2, picture(50, 8)));
  auto seen = CameraTrack::open(path);
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->frame_count(), 2u);
  EXPECT_EQ(seen->read_frame(1), picture(50, 8));
}

TEST(CameraTrack, CutAtEveryOffsetOfTheLastRecordKeepsTheRecordsBefore) {
  TempDir dir;
  std::string full_path = dir / "full.mcam";
  auto writer = CameraTrackWriter::create(full_path);
  ASSERT_TRUE(writer);
  ASSERT_TRUE(writer->write_frame(0.0, picture(40, 1)));
  ASSERT_TRUE(writer->write_frame(0.04, picture(33, 2)));
  ASSERT_TRUE(writer->write_frame(0.08, picture(25, 3)));
  ASSERT_TRUE(std::move(*writer).finish());
  std::string full = read_file(full_path);
  const size_t last_start = 8 + 12 + 40 + 12 + 33;
  ASSERT_EQ(full.size(), last_start + 12 + 25);

  std::string cut_path = dir / "cut.mcam";
  for (size_t cut = last_start; cut <= full.size(); ++cut) {
    write_file(cut_path, full.substr(0, cut));
    auto track = CameraTrack::open(cut_path);
    ASSERT_TRUE(track) << "cut at " << cut << ": " << track.error();
    size_t expected = cut == full.size() ? 3 : 2;
    ASSERT_EQ(track->frame_count(), expected) << "cut at " << cut;
    EXPECT_EQ(track->read_frame(1), picture(33, 2)) << "cut at " << cut;
  }
}

TEST(CameraTrack, ScanStopsAtDamagedRecords) {
  struct Case {
    const char* what;
    std::string tail;
    size_t frames;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<Case> cases = {
      {"length 0 ends the index", record(0, 2.0) + record(3, 3.0), 1},
      {"length over 16 MiB ends the index", record(kMaxPictureBytes + 1, 2.0), 1},
      {"NaN time ends the index", record(3, nan) + record(3, 4.0), 1},
      {"infinite time ends the index", record(3, std::numeric_limits<double>::infinity()), 1},
      {"an earlier time is still indexed", record(3, 0.5) + record(3, 0.7), 3},
      {"length beyond the file ends the index", record(3, 2.0).substr(0, 14), 1},
  };
  TempDir dir;
  for (const Case& c : cases) {
    write_file(dir / "t.mcam", header() + record(5, 1.0) + c.tail);
    auto track = CameraTrack::open(dir / "t.mcam");
    ASSERT_TRUE(track) << c.what;
    EXPECT_EQ(track->frame_count(), c.frames) << c.what;
  }
}

TEST(CameraTrack, RecordOfExactlySixteenMebibytesIsIndexed) {
  TempDir dir;
  write_file(dir / "t.mcam", header() + record(kMaxPictureBytes, 1.0));
  auto track = CameraTrack::open(dir / "t.mcam");
  ASSERT_TRUE(track);
  ASSERT_EQ(track->frame_count(), 1u);
  EXPECT_EQ(track->read_frame(0)->size(), kMaxPictureBytes);
}

TEST(CameraTrack, HeaderErrors) {
  struct Case {
    std::string bytes;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"", "not a camera track"},
      {"MCAM\x01", "not a camera track"},
      {"MCAX" + header().substr(4), "not a camera track"},
      {header(2), "camera track version 2 is not supported"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    write_file(dir / "t.mcam", c.bytes);
    auto track = CameraTrack::open(dir / "t.mcam");
    ASSERT_FALSE(track) << c.error;
    EXPECT_EQ(track.error(), c.error);
  }
  auto missing = CameraTrack::open(dir / "absent.mcam");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with("camera file: ")) << missing.error();
}

TEST(CameraTrack, CreateAndReadErrorsCarryTheSystemText) {
  TempDir dir;
  auto writer = CameraTrackWriter::create(dir / "no-such-folder" / "camera.mcam");
  ASSERT_FALSE(writer);
  EXPECT_TRUE(writer.error().starts_with("camera file: ")) << writer.error();

  // A track shortened after it was indexed reads as a failure, not as short bytes.
  std::string path = dir / "camera.mcam";
  write_file(path, header() + record(100, 1.0));
  auto track = CameraTrack::open(path);
  ASSERT_TRUE(track);
  std::filesystem::resize_file(path, 50);
  auto bytes = track->read_frame(0);
  ASSERT_FALSE(bytes);
  EXPECT_TRUE(bytes.error().starts_with("camera read: ")) << bytes.error();
}

TEST(CameraTrack, HeaderThatCannotBeWrittenIsAFileError) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  auto writer = CameraTrackWriter::create("/dev/full");
  ASSERT_FALSE(writer);
  EXPECT_TRUE(writer.error().starts_with("camera file: ")) << writer.error();
}

// A record that reaches the file only in part (here cut by a file-size limit) is cut off again, so
// the next record follows the last complete one and the track stays readable.
TEST(CameraTrack, FailedWriteLeavesNoPartialRecord) {
  TempDir dir;
  std::string path = dir / "camera.mcam";
  auto writer = CameraTrackWriter::create(path);
  ASSERT_TRUE(writer);
  ASSERT_EQ(writer->write_frame(1.0, picture(100, 1)), true);

  rlimit old_limit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit tight = old_limit;
  tight.rlim_cur = 8 + 112 + 50;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
  auto failed = writer->write_frame(2.0, picture(100, 2));
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);

  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("camera write: ")) << failed.error();
  EXPECT_EQ(writer->records_written(), 1u);
  EXPECT_EQ(std::filesystem::file_size(path), 8u + 112u);
  ASSERT_EQ(writer->write_frame(2.0, picture(30, 3)), true);  // the failed time is not remembered
  EXPECT_EQ(std::move(*writer).finish(), 2u);

  auto track = CameraTrack::open(path);
  ASSERT_TRUE(track);
  ASSERT_EQ(track->frame_count(), 2u);
  EXPECT_EQ(track->read_frame(1), picture(30, 3));
}

}  // namespace
}  // namespace mirel_camera
