#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <latch>
#include <thread>

#include <gtest/gtest.h>

#include "mirel_platform/log_output.h"
#include "mirel_testing/support.h"

using namespace mirel_platform::log;
using mirel_testing::read_file;
using mirel_testing::TempDir;
using std::chrono::system_clock;
namespace fs = std::filesystem;

namespace {

system_clock::time_point utc(int y, unsigned m, unsigned d, int hh = 0, int mm = 0, int ss = 0) {
  using namespace std::chrono;
  return system_clock::time_point(sys_days(year{y} / month{m} / day{d}) + hours{hh} + minutes{mm} + seconds{ss});
}

struct FakeClock {
  std::shared_ptr<std::atomic<system_clock::time_point>> now =
      std::make_shared<std::atomic<system_clock::time_point>>();
  SystemClock fn() const {
    return [n = now] { return n->load(); };
  }
  void set(system_clock::time_point t) { now->store(t); }
};

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::ranges::sort(names);
  return names;
}

void touch(const fs::path& path) {
  mirel_testing::write_file(path, "old\n");
  // Creation times must differ for the oldest-first order to be observable.
  std::this_thread::sleep_for(std::chrono::milliseconds(3));
}

}  // namespace

TEST(LogFile, NamesFollowTheUtcDate) {
  EXPECT_EQ(RollingFile::file_name_for(utc(2025, 3, 7, 8, 15, 2)), "tarno.log.2025-03-07");
  EXPECT_EQ(RollingFile::file_name_for(utc(2025, 12, 31, 23, 59, 59)), "tarno.log.2025-12-31");
}

TEST(LogFile, SameDayStartsAppendToOneFile) {
  TempDir dir;
  FakeClock clock;
  clock.set(utc(2025, 3, 7, 8));
  for (int run = 0; run < 2; ++run) {
    auto file = RollingFile::open(dir.path(), clock.fn());
    ASSERT_TRUE(file);
    file->write_line(fmt::format("start {}\n", run));
  }
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"tarno.log.2025-03-07"});
  EXPECT_EQ(read_file(dir / "tarno.log.2025-03-07"), "start 0\nstart 1\n");
}

TEST(LogFile, RollsAtUtcMidnight) {
  TempDir dir;
  FakeClock clock;
  clock.set(utc(2025, 3, 7, 23, 59, 59));
  auto file = RollingFile::open(dir.path(), clock.fn());
  ASSERT_TRUE(file);
  file->write_line("before\n");
  clock.set(utc(2025, 3, 8, 0, 0, 0));
  file->write_line("after\n");
  file->write_line("later\n");
  EXPECT_EQ(read_file(dir / "tarno.log.2025-03-07"), "before\n");
  EXPECT_EQ(read_file(dir / "tarno.log.2025-03-08"), "after\nlater\n");
}

TEST(LogFile, RetentionKeepsSevenAndTouchesNothingElse) {
  TempDir dir;
  touch(dir / "tarno.log.2025-03-01");  // created first: the one to go
  for (int d = 2; d <= 7; ++d) touch(dir / fmt::format("tarno.log.2025-03-0{}", d));
  touch(dir / "other.txt");
  fs::create_directory(dir / "tarno.log.folder");
  fs::create_symlink(dir / "other.txt", dir / "tarno.log.link");

  FakeClock clock;
  clock.set(utc(2025, 3, 8, 9));
  auto file = RollingFile::open(dir.path(), clock.fn());
  ASSERT_TRUE(file);
  EXPECT_EQ(
      names_in(dir.path()),
      (std::vector<std::string>{"other.txt", "tarno.log.2025-03-02", "tarno.log.2025-03-03", "tarno.log.2025-03-04",
                                "tarno.log.2025-03-05", "tarno.log.2025-03-06", "tarno.log.2025-03-07",
                                "tarno.log.2025-03-08", "tarno.log.folder", "tarno.log.link"}));

  // Fewer than seven: nothing goes.
  TempDir few;
  for (int d = 1; d <= 6; ++d) touch(few / fmt::format("tarno.log.2025-03-0{}", d));
  remove_old_log_files(few.path(), 7);
  EXPECT_EQ(names_in(few.path()).size(), 6u);
}

TEST(LogFile, TheLogAndItsFoldersAreTheUsersAlone) {
  TempDir dir;
  FakeClock clock;
  clock.set(utc(2025, 1, 1));
  auto mode = [](const std::filesystem::path& p) {
    return std::filesystem::status(p).permissions() & std::filesystem::perms::all;
  };
  using std::filesystem::perms;
  {
    auto file = RollingFile::open(dir / "data" / "logs", clock.fn());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(mode(dir / "data"), perms::owner_all);
    EXPECT_EQ(mode(dir / "data" / "logs"), perms::owner_all);
    EXPECT_EQ(mode(dir / "data" / "logs" / "tarno.log.2025-01-01"), perms::owner_read | perms::owner_write);
  }
  // A log and folder an earlier build left readable by others are narrowed.
  std::filesystem::permissions(dir / "data" / "logs", perms::owner_all | perms::group_read | perms::others_read);
  std::filesystem::permissions(dir / "data" / "logs" / "tarno.log.2025-01-01",
                               perms::owner_read | perms::owner_write | perms::others_read);
  ASSERT_NE(RollingFile::open(dir / "data" / "logs", clock.fn()), nullptr);
  EXPECT_EQ(mode(dir / "data" / "logs"), perms::owner_all);
  EXPECT_EQ(mode(dir / "data" / "logs" / "tarno.log.2025-01-01"), perms::owner_read | perms::owner_write);
}

TEST(LogFile, FolderThatCannotExistGivesNoFile) {
  TempDir dir;
  mirel_testing::write_file(dir / "plain", "x");
  FakeClock clock;
  clock.set(utc(2025, 1, 1));
  EXPECT_EQ(RollingFile::open(dir / "plain" / "logs", clock.fn()), nullptr);
}

namespace {

// A sink that holds the writer until released, so the queue can be filled.
struct GateSink final : LineSink {
  std::shared_ptr<std::latch> gate;
  std::shared_ptr<std::vector<std::string>> lines;
  void write_line(std::string_view line) override {
    gate->wait();
    lines->emplace_back(line);
  }
};

}  // namespace

TEST(LogWriter, FullQueueDropsTheNewLineAndKeepsOrder) {
  auto gate = std::make_shared<std::latch>(1);
  auto lines = std::make_shared<std::vector<std::string>>();
  auto sink = std::make_unique<GateSink>();
  sink->gate = gate;
  sink->lines = lines;
  auto writer = BackgroundWriter::start(std::move(sink), 4);
  ASSERT_TRUE(writer.has_value());
  // The first line may already sit in the sink, blocked; at most 4 more fit in the queue.
  int accepted = 0;
  for (int i = 0; i < 10; ++i) accepted += (*writer)->push(fmt::format("{}", i)) ? 1 : 0;
  EXPECT_GE(accepted, 4);
  EXPECT_LE(accepted, 5);
  EXPECT_EQ((*writer)->dropped(), static_cast<uint64_t>(10 - accepted));
  gate->count_down();
  EXPECT_TRUE((*writer)->flush(std::chrono::seconds(5)));
  ASSERT_EQ(lines->size(), static_cast<size_t>(accepted));
  for (int i = 0; i < accepted; ++i) EXPECT_EQ((*lines)[i], fmt::format("{}", i));
}

TEST(LogWriter, StoppingWritesWhatWasQueued) {
  TempDir dir;
  FakeClock clock;
  clock.set(utc(2025, 5, 5));
  {
    auto writer = BackgroundWriter::start(RollingFile::open(dir.path(), clock.fn()));
    ASSERT_TRUE(writer.has_value());
    for (int i = 0; i < 1000; ++i) (*writer)->push(fmt::format("line {}\n", i));
  }
  const std::string text = read_file(dir / "tarno.log.2025-05-05");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1000);
  EXPECT_TRUE(text.ends_with("line 999\n"));
}

TEST(LogInit, InstallsOnceAndWritesBothOutputs) {
  TempDir dir;
  int pipe_fds[2];
  ASSERT_EQ(::pipe2(pipe_fds, O_NONBLOCK), 0);
  FakeClock clock;
  clock.set(utc(2025, 3, 7, 8, 15, 2));
  ASSERT_TRUE(init({dir / "logs", nullptr, "1", clock.fn(), pipe_fds[1]}));

  MLOG_EVENT(Level::Info, "tarno_lib", (field("version", "1.0.0")), "TARNO starting");
  MLOG_INFO("mirel_audio::capture", "not with the default filter");
  MLOG_DEBUG("tarno_lib", "not at debug");
  MLOG_WARN("mirel_audio::capture", "device {} lost", 2);

  // A second set-up changes nothing: its subscriber is discarded.
  EXPECT_FALSE(init({dir / "second", "trace", nullptr, clock.fn(), pipe_fds[1]}));
  MLOG_DEBUG("tarno_lib", "still not at debug");
  flush(5000);

  const std::string expected =
      "2025-03-07T08:15:02.000000Z  INFO tarno_lib: TARNO starting version=\"1.0.0\"\n"
      "2025-03-07T08:15:02.000000Z  WARN mirel_audio::capture: device 2 lost\n";
  EXPECT_EQ(read_file(dir / "logs" / "tarno.log.2025-03-07"), expected);
  char buffer[4096];
  const ssize_t got = ::read(pipe_fds[0], buffer, sizeof buffer);
  ASSERT_GT(got, 0);
  EXPECT_EQ(std::string(buffer, static_cast<size_t>(got)), expected);  // NO_COLOR=1: no escapes
  EXPECT_TRUE(names_in(dir / "second").empty() || !fs::exists(dir / "second" / "tarno.log.2025-03-07") ||
              read_file(dir / "second" / "tarno.log.2025-03-07").empty());
}

TEST(LogInit, UnusableFolderStillLogsToConsole) {
  TempDir dir;
  mirel_testing::write_file(dir / "plain", "x");
  int pipe_fds[2];
  ASSERT_EQ(::pipe2(pipe_fds, O_NONBLOCK), 0);
  ASSERT_TRUE(init({dir / "plain" / "logs", nullptr, nullptr, {}, pipe_fds[1]}));
  MLOG_ERROR("tarno_lib", "console only");
  char buffer[4096];
  const ssize_t got = ::read(pipe_fds[0], buffer, sizeof buffer);
  ASSERT_GT(got, 0);
  const std::string line(buffer, static_cast<size_t>(got));
  EXPECT_NE(line.find("console only"), std::string::npos);
  EXPECT_NE(line.find('\x1b'), std::string::npos);  // colour on without NO_COLOR
}
