#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <condition_variable>
#include <csignal>
#include <deque>
#include <mutex>

#include "tarno_lib/frame_store/test_frames.h"
#include "tarno_lib/session/writer_thread.h"

namespace tarno_lib::session {
namespace {

using frame_store::testing::blank_frame;
using frame_store::testing::noise_frame;
using frame_store::testing::pattern_frame;
using mirel_capture::CapturedFrame;
using mirel_testing::TempDir;

constexpr int64_t kMs = 1'000'000;

// A scripted capture channel: each step is what one wait gives and what the clock reads then.
// When the script runs out the channel is closed.
struct Script {
  struct Step {
    Received received;
    int64_t clock_ns = 0;
    bool set_stop = false;             // the finisher sets the stop flag just before this step
    std::function<void()> check = {};  // runs when the writer reaches this step
  };
  std::deque<Step> steps;
  int64_t clock_ns = 0;
  std::vector<PreviewCopy> previews;
  std::vector<uint64_t> free_space;  // one answer per disk check; the last one repeats
  size_t disk_checks = 0;
  std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
  int64_t slot_ticks = 0;

  void frame(CapturedFrame frame, int64_t at_ns) {
    steps.push_back({{Received::Status::frame, std::move(frame)}, at_ns});
  }
  void timeout(bool set_stop = false) { steps.push_back({{Received::Status::timeout, {}}, clock_ns, set_stop}); }
  void close(bool set_stop = false) { steps.push_back({{Received::Status::closed, {}}, clock_ns, set_stop}); }

  mirel_platform::Result<WriterOutcome> run(const std::filesystem::path& dir, uint64_t disk_check_bytes = 64ull << 20) {
    auto writer = frame_store::create(dir);
    EXPECT_TRUE(writer) << writer.error();
    WriterThreadInputs inputs{.receive =
                                  [this](std::chrono::milliseconds timeout) {
                                    EXPECT_EQ(timeout, kReceiveTimeout);
                                    if (steps.empty()) return Received{Received::Status::closed, {}};
                                    Step step = std::move(steps.front());
                                    steps.pop_front();
                                    clock_ns = step.clock_ns;
                                    if (step.set_stop) stop->store(true);
                                    if (step.check) step.check();
                                    return std::move(step.received);
                                  },
                              .send_preview = [this](PreviewCopy copy) { previews.push_back(std::move(copy)); },
                              .writer = std::move(*writer),
                              .take_dir = dir,
                              .stop = stop,
                              .now_ns = [this] { return clock_ns; },
                              .free_disk_space = [this](const std::filesystem::path&) -> std::optional<uint64_t> {
                                ++disk_checks;
                                if (free_space.empty()) return std::nullopt;
                                return free_space[std::min(disk_checks, free_space.size()) - 1];
                              },
                              .disk_check_bytes = disk_check_bytes,
                              .slot_ticks = slot_ticks};
    return run_writer_loop(std::move(inputs));
  }
};

TEST(PreviewCopy, StepsDownToAtMost1280PixelsByNearestNeighbour) {
  const std::pair<uint32_t, uint32_t> widths[] = {{2560, 1280}, {2561, 853}, {1280, 1280}, {1, 1}};
  for (auto [width, preview_width] : widths) {
    const PreviewCopy copy = live_preview::reduce_for_preview(blank_frame(width, 7, 0));
    EXPECT_EQ(copy.preview_width, preview_width) << width;
    EXPECT_EQ(copy.source_width, width);
    EXPECT_EQ(copy.pixels.size(), size_t{copy.preview_width} * copy.preview_height * 4);
  }
  // Step 3: preview pixel (x, y) is source pixel (3x, 3y).
  CapturedFrame frame = noise_frame(2561, 7, 4, 42);
  const PreviewCopy copy = live_preview::reduce_for_preview(frame);
  ASSERT_EQ(copy.preview_height, 2u);
  EXPECT_EQ(copy.timestamp, 42);
  for (uint32_t y = 0; y < 2; ++y) {
    for (uint32_t x : {0u, 1u, 500u, 852u}) {
      const uint8_t* want = &frame.pixels[(size_t{y} * 3 * 2561 + size_t{x} * 3) * 4];
      const uint8_t* got = &copy.pixels[(size_t{y} * 853 + x) * 4];
      EXPECT_TRUE(std::equal(want, want + 4, got)) << x << "," << y;
    }
  }
}

TEST(WriterLoop, SendsAPreviewAtMostEvery16Milliseconds) {
  TempDir dir;
  Script script;
  for (int i = 0; i < 7; ++i) script.frame(pattern_frame(16, 16, i, i), 1000 * kMs + i * 10 * kMs);
  script.frame(pattern_frame(16, 16, 9, 9), 900 * kMs);  // the clock went back: no copy
  auto outcome = script.run(dir.path());
  ASSERT_TRUE(outcome) << outcome.error();
  std::vector<int64_t> sent;
  for (const auto& copy : script.previews) sent.push_back(copy.timestamp);
  EXPECT_EQ(sent, (std::vector<int64_t>{0, 2, 4, 6}));
  EXPECT_EQ(outcome->store->size(), 8u);
  EXPECT_TRUE(outcome->capture_ended_early);
}

// The slots of a still screen are stored as repeats; they bring no new picture to the preview.
TEST(WriterLoop, UnchangedSlotsAreStoredAndSendNoPreview) {
  TempDir dir;
  Script script;
  script.frame(pattern_frame(16, 16, 0, 0), 1000 * kMs);
  for (int i = 1; i <= 3; ++i) script.frame(CapturedFrame::unchanged_at(i, 16, 16), 1000 * kMs + i * 20 * kMs);
  script.frame(pattern_frame(16, 16, 4, 4), 1080 * kMs);
  auto outcome = script.run(dir.path());
  ASSERT_TRUE(outcome) << outcome.error();
  std::vector<int64_t> sent;
  for (const auto& copy : script.previews) sent.push_back(copy.timestamp);
  EXPECT_EQ(sent, (std::vector<int64_t>{0, 4}));
  ASSERT_EQ(outcome->store->size(), 5u);
  for (size_t i = 1; i <= 3; ++i) {
    EXPECT_EQ(outcome->store->entries()[i].kind, frame_store::FrameKind::repeat);
    EXPECT_EQ(outcome->store->entries()[i].timestamp, int64_t(i));
  }
}

// Slots the capture left without an entry (it woke late, or its entry found the channel full) are
// filled with repeats of the picture before them, one a slot; a gap under one and a half slots is not.
TEST(WriterLoop, SlotsTheCaptureLeftEmptyGetRepeatsOfThePictureBefore) {
  TempDir dir;
  Script script;
  script.slot_ticks = 10;
  script.frame(pattern_frame(16, 16, 0, 0), 0);
  script.frame(CapturedFrame::unchanged_at(10, 16, 16), 0);
  script.frame(pattern_frame(16, 16, 1, 45), 0);
  script.frame(CapturedFrame::unchanged_at(50, 16, 16), 0);
  script.frame(pattern_frame(16, 16, 2, 64), 0);
  auto outcome = script.run(dir.path());
  ASSERT_TRUE(outcome) << outcome.error();
  std::vector<int64_t> times;
  for (const auto& entry : outcome->store->entries()) times.push_back(entry.timestamp);
  EXPECT_EQ(times, (std::vector<int64_t>{0, 10, 20, 30, 40, 45, 50, 64}));
  auto filled = outcome->store->frame_at(4);
  ASSERT_TRUE(filled) << filled.error();
  EXPECT_EQ((*filled)->pixels, (*outcome->store->frame_at(0))->pixels);
}

TEST(WriterLoop, EndsOnSilenceAfterStopOrOnClose) {
  struct Case {
    const char* name;
    std::function<void(Script&)> tail;
    bool ended_early;
    size_t frames;
  };
  const Case cases[] = {
      {"closed while recording", [](Script& s) { s.close(); }, true, 2},
      {"closed after stop", [](Script& s) { s.close(true); }, false, 2},
      {"silence after stop",
       [](Script& s) {
         s.timeout();
         s.timeout(true);
         s.frame(pattern_frame(16, 16, 5, 5), 0);  // never reached
       },
       false, 2},
      {"frames after stop are still stored",
       [](Script& s) {
         s.timeout(true);
         s.steps.back().received = {Received::Status::frame, pattern_frame(16, 16, 3, 3)};
         s.frame(pattern_frame(16, 16, 4, 4), 0);
         s.timeout();
       },
       false, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Script script;
    script.frame(pattern_frame(16, 16, 1, 1), 0);
    script.timeout();  // silence without stop goes on waiting
    script.frame(pattern_frame(16, 16, 2, 2), 0);
    c.tail(script);
    auto outcome = script.run(dir.path());
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(outcome->capture_ended_early, c.ended_early);
    EXPECT_EQ(outcome->store->size(), c.frames);
    EXPECT_FALSE(outcome->truncation_reason);
  }
}

// A capture of a mostly still screen sends frames rarely; what was stored must not wait in the
// buffers for 15 entries.
TEST(WriterLoop, ACaptureThatIgnoresItsStopIsDrainedForAtMostTwoSeconds) {
  TempDir dir;
  Script script;
  script.frame(pattern_frame(16, 16, 1, 1), 0);
  script.steps.back().set_stop = true;
  // Frames keep coming every 10 ms after the stop, for ten seconds.
  for (int i = 1; i <= 1000; ++i) script.frame(pattern_frame(16, 16, i % 7, i), int64_t(i) * 10 * kMs);
  auto outcome = script.run(dir.path());
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_FALSE(outcome->capture_ended_early);
  EXPECT_LE(outcome->store->size(), 203u);
  EXPECT_GE(outcome->store->size(), 199u);
  EXPECT_FALSE(script.steps.empty());
}

// A program killed while it records keeps every frame stored before the kill.
TEST(WriterLoop, EveryStoredFrameIsOnDiskByTheNextWait) {
  TempDir dir;
  Script script;
  auto on_disk = [&] {
    auto store = FrameStore::open(dir.path());
    return store ? (*store)->size() : 0u;
  };
  script.frame(pattern_frame(16, 16, 1, 1), 0);
  script.frame(pattern_frame(16, 16, 2, 2), 1 * kMs);
  script.steps.back().check = [&] { EXPECT_EQ(on_disk(), 1u); };
  script.frame(pattern_frame(16, 16, 2, 2), 2 * kMs);  // a repeat
  script.steps.back().check = [&] { EXPECT_EQ(on_disk(), 2u); };
  script.timeout();
  script.steps.back().check = [&] { EXPECT_EQ(on_disk(), 3u); };
  auto outcome = script.run(dir.path());
  ASSERT_TRUE(outcome) << outcome.error();
}

TEST(WriterLoop, LowDiskAtTheSixtiethFrameKeepsTheFramesBefore) {
  struct Case {
    uint64_t free_mib;
    size_t stored;
    std::optional<std::string> reason;
  };
  const Case cases[] = {{600, 70, std::nullopt}, {500, 59, "low on space, ~500 MB left"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.free_mib);
    TempDir dir;
    Script script;
    script.free_space = {c.free_mib << 20};
    for (int i = 0; i < 70; ++i) script.frame(pattern_frame(16, 16, i, i), i * 20 * kMs);
    auto outcome = script.run(dir.path());
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(script.disk_checks, 1u);
    EXPECT_EQ(outcome->store->size(), c.stored);
    EXPECT_EQ(outcome->truncation_reason, c.reason);
    EXPECT_EQ(script.previews.size(), 70u) << "previews go on after a cut";
    auto last = outcome->store->frame_at(c.stored - 1);
    ASSERT_TRUE(last) << last.error();
    EXPECT_EQ((*last)->timestamp, static_cast<int64_t>(c.stored - 1));
  }
}

// Large frames must not run past the guard between two 60-frame checks.
TEST(WriterLoop, TheDiskIsAlsoMeasuredByBytesStored) {
  TempDir dir;
  Script script;
  script.free_space = {1ull << 30, 1ull << 30, 100ull << 20};
  const uint64_t frame_bytes = 64 * 64 * 4;  // noise: stored raw
  for (int i = 0; i < 20; ++i) script.frame(noise_frame(64, 64, i, i), i * 20 * kMs);
  auto outcome = script.run(dir.path(), 3 * frame_bytes);
  ASSERT_TRUE(outcome) << outcome.error();
  // Checks before the 4th, 7th and 10th frame; the third finds the disk low.
  EXPECT_EQ(script.disk_checks, 3u);
  EXPECT_EQ(outcome->store->size(), 9u);
  EXPECT_EQ(outcome->truncation_reason, "low on space, ~100 MB left");
}

TEST(WriterLoop, AnAppendFailureSalvagesWhatWasStored) {
  TempDir dir;
  Script script;
  for (int i = 0; i < 20; ++i) script.frame(pattern_frame(32, 32, i, i), 0);
  CapturedFrame broken = pattern_frame(32, 32, 20, 20);
  broken.pixels.resize(10);
  script.frame(std::move(broken), 0);
  script.frame(pattern_frame(32, 32, 21, 21), 0);
  auto outcome = script.run(dir.path());
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(outcome->truncation_reason, "frame write: a 32x32 picture holds 10 bytes, not 4096");
  ASSERT_EQ(outcome->store->size(), 20u);
  for (size_t i = 0; i < 20; ++i) {
    auto decoded = outcome->store->frame_at(i);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ((*decoded)->pixels, pattern_frame(32, 32, i, 0).pixels);
  }
}

TEST(WriterLoop, AFullDiskEndsStoringAndStillOpensTheStore) {
  TempDir dir;
  // Files of this process stop growing past 1.5 MiB, as on a disk that fills up.
  ::signal(SIGXFSZ, SIG_IGN);
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit full = before;
  full.rlim_cur = 3 << 19;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &full), 0);
  Script script;
  for (int i = 0; i < 3; ++i) script.frame(noise_frame(512, 512, i, i), 0);  // 1 MiB each: written through
  auto outcome = script.run(dir.path());
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &before), 0);
  ASSERT_TRUE(outcome) << outcome.error();
  ASSERT_TRUE(outcome->truncation_reason);
  EXPECT_TRUE(outcome->truncation_reason->starts_with("frame write: File too large")) << *outcome->truncation_reason;
  EXPECT_EQ(outcome->store->size(), 1u);
}

// A channel shared by two threads, as the capture's is.
class BlockingChannel {
 public:
  void push(CapturedFrame frame) {
    std::lock_guard lock(m_mutex);
    m_frames.push_back(std::move(frame));
    m_ready.notify_one();
  }
  Received receive(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    if (!m_ready.wait_for(lock, timeout, [&] { return !m_frames.empty(); })) return {Received::Status::timeout, {}};
    Received received{Received::Status::frame, std::move(m_frames.front())};
    m_frames.pop_front();
    return received;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_ready;
  std::deque<CapturedFrame> m_frames;
};

TEST(WriterThread, DrainsUntilTheStopFlagAndHandsOverItsOutcome) {
  TempDir dir;
  auto channel = std::make_shared<BlockingChannel>();
  auto stop = std::make_shared<std::atomic<bool>>(false);
  auto writer = frame_store::create(dir.path());
  ASSERT_TRUE(writer);
  auto thread = WriterThread::start({.receive = [channel](auto timeout) { return channel->receive(timeout); },
                                     .send_preview = [](PreviewCopy) {},
                                     .writer = std::move(*writer),
                                     .take_dir = dir.path(),
                                     .stop = stop});
  ASSERT_TRUE(thread) << thread.error();
  for (int i = 0; i < 5; ++i) channel->push(pattern_frame(64, 64, i, i));
  stop->store(true);
  auto outcome = thread->join();
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(outcome->store->size(), 5u);
  EXPECT_FALSE(outcome->capture_ended_early);
  EXPECT_FALSE(outcome->truncation_reason);
}

}  // namespace
}  // namespace tarno_lib::session
