#include "mirel_capture/duplication_loop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

#include "mirel_testing/log_capture.h"
#include "pixel_buffer.h"

namespace mirel_capture {
namespace {

using Kind = DisplayUpdate::Kind;
constexpr int64_t kMs = 1'000'000;

class FakeClock final : public CaptureClock {
 public:
  int64_t t = 5'000 * kMs;
  std::vector<uint32_t> sleeps;
  int64_t now() override { return t; }
  int64_t frequency() override { return 1'000'000'000; }
  void sleep_ms(uint32_t ms) override {
    sleeps.push_back(ms);
    t += int64_t{ms} * kMs;
  }
};

// A display that delivers scripted updates at chosen times on the fake clock and sets stop once the
// script is used up and end_at has passed.
class FakeDisplay final : public DisplaySource {
 public:
  FakeDisplay(FakeClock& clock, std::atomic<bool>& stop) : m_clock(clock), m_stop(stop) {}

  void at(int64_t ms, DisplayUpdate update) { m_script.push_back({(5'000 + ms) * kMs, std::move(update)}); }
  void end_at(int64_t ms) { m_end = (5'000 + ms) * kMs; }

  DisplayUpdate wait(uint32_t timeout_ms, bool) override {
    timeouts.push_back({m_clock.t, timeout_ms});
    const int64_t until = m_clock.t + int64_t{timeout_ms} * kMs;
    if (!m_script.empty() && m_script.front().first <= until) {
      m_clock.t = std::max(m_clock.t, m_script.front().first);
      DisplayUpdate u = std::move(m_script.front().second);
      m_script.pop_front();
      // Like the display, changes already due come as one look: the latest pointer, all changed rects.
      while (u.kind == Kind::Frame && !m_script.empty() && m_script.front().first <= m_clock.t &&
             m_script.front().second.kind == Kind::Frame) {
        DisplayUpdate later = std::move(m_script.front().second);
        m_script.pop_front();
        if (!later.pointer_updated) {
          later.pointer_updated = u.pointer_updated;
          later.pointer_x = u.pointer_x;
          later.pointer_y = u.pointer_y;
          later.pointer_visible = u.pointer_visible;
        }
        if (!later.shape) later.shape.swap(u.shape);
        if (!later.image_changed) {
          later.image_changed = u.image_changed;
          later.width = u.width;
          later.height = u.height;
          later.dirty = std::move(u.dirty);
        } else if (u.image_changed) {
          if (!u.dirty) {
            later.dirty.reset();
          } else if (later.dirty) {
            later.dirty->insert(later.dirty->end(), u.dirty->begin(), u.dirty->end());
          }
        }
        u = std::move(later);
      }
      return u;
    }
    m_clock.t = until;
    if (m_script.empty() && m_clock.t >= m_end) m_stop = true;
    return DisplayUpdate{};
  }
  mirel_platform::Status reset_image(const CropRect& crop) override {
    image.assign(size_t{crop.w} * crop.h * 4, 0);
    return {};
  }
  mirel_platform::Result<const uint8_t*> read_image(const CropRect& crop, std::optional<RowSpan> rows) override {
    if (rows) reads.push_back({rows->first, rows->end});
    if (fail_reads > 0) {
      --fail_reads;
      return std::unexpected(std::string("map failed"));
    }
    if (rows) {
      std::fill(image.begin() + size_t{rows->first} * crop.w * 4, image.begin() + size_t{rows->end} * crop.w * 4,
                value);
    }
    return const_cast<const uint8_t*>(image.data());
  }
  mirel_platform::Status reopen() override {
    ++reopens;
    if (fail_reopens > 0) {
      --fail_reopens;
      return std::unexpected(std::string("no display"));
    }
    return {};
  }
  void close() override { ++closes; }

  std::vector<std::pair<int64_t, uint32_t>> timeouts;
  std::vector<std::pair<uint32_t, uint32_t>> reads;  // rows read at emission
  std::vector<uint8_t> image;
  uint8_t value = 1;
  int fail_reads = 0;
  int fail_reopens = 0;
  int reopens = 0;
  int closes = 0;

 private:
  FakeClock& m_clock;
  std::atomic<bool>& m_stop;
  std::deque<std::pair<int64_t, DisplayUpdate>> m_script;
  int64_t m_end = 0;
};

DisplayUpdate picture(std::optional<std::vector<DirtyRect>> dirty = std::nullopt, uint32_t w = 8, uint32_t h = 6) {
  DisplayUpdate u;
  u.kind = Kind::Frame;
  u.image_changed = true;
  u.width = w;
  u.height = h;
  u.dirty = std::move(dirty);
  return u;
}

DisplayUpdate pointer_at(int32_t x, int32_t y, bool with_shape = false) {
  DisplayUpdate u;
  u.kind = Kind::Frame;
  u.pointer_updated = true;
  u.pointer_x = x;
  u.pointer_y = y;
  u.pointer_visible = true;
  if (with_shape) u.shape = PointerShape{{0, 0, 255, 255}, 1, 1, 4, PointerKind::Colour};
  return u;
}

struct LoopRun {
  FakeClock clock;
  std::atomic<bool> stop{false};
  DeliveryCounts counts;
  FakeDisplay display{clock, stop};
  FrameChannel channel = make_frame_channel(1000);
  std::vector<CapturedFrame> frames;     // the pictures
  std::vector<CapturedFrame> unchanged;  // the slots' unchanged entries
  std::vector<int64_t> sent_ms;          // the times of both, in the order sent

  mirel_platform::Status go(LoopSettings settings) {
    auto result = duplication_loop(display, clock, settings, stop, channel.sender, counts);
    while (auto f = channel.receiver.try_recv()) {
      sent_ms.push_back(f->timestamp / kMs - 5'000);
      (f->unchanged ? unchanged : frames).push_back(std::move(*f));
    }
    return result;
  }
  int64_t ms_of(size_t i) const { return frames[i].timestamp / kMs - 5'000; }
};

// A still desktop gives its picture once, then an unchanged entry at every slot, so a take of it
// has an entry for each slot; without a frame rate there are no slots and nothing more is sent.
TEST(DuplicationLoop, AStillDesktopGivesOnePictureThenAnUnchangedEntryAtEverySlot) {
  LoopRun run;
  run.display.at(0, picture());
  run.display.end_at(1000);
  ASSERT_TRUE(run.go({std::nullopt, 60, true}));
  ASSERT_EQ(run.frames.size(), 1u);
  EXPECT_EQ(run.frames[0].width, 8u);
  EXPECT_EQ(run.frames[0].height, 6u);
  EXPECT_EQ(run.frames[0].pixels, std::vector<uint8_t>(8 * 6 * 4, 1));
  EXPECT_EQ(run.unchanged.size(), 60u);
  for (const CapturedFrame& f : run.unchanged) {
    EXPECT_TRUE(f.pixels.empty());
    EXPECT_EQ(std::pair(f.width, f.height), (std::pair<uint32_t, uint32_t>{8, 6}));
  }
  for (size_t i = 1; i < run.sent_ms.size(); ++i) {
    EXPECT_GE(run.sent_ms[i] - run.sent_ms[i - 1], 16) << i;
    EXPECT_LE(run.sent_ms[i] - run.sent_ms[i - 1], 17) << i;
  }
  // It looks at the display once a slot, without waiting.
  for (size_t i = 1; i < run.display.timeouts.size(); ++i) EXPECT_EQ(run.display.timeouts[i].second, 0u);
  EXPECT_EQ(run.display.closes, 1);

  LoopRun unpaced;
  unpaced.display.at(0, picture());
  unpaced.display.end_at(1000);
  ASSERT_TRUE(unpaced.go({std::nullopt, 0, true}));
  EXPECT_EQ(unpaced.frames.size(), 1u);
  EXPECT_TRUE(unpaced.unchanged.empty());
  for (size_t i = 1; i < unpaced.display.timeouts.size(); ++i) EXPECT_EQ(unpaced.display.timeouts[i].second, 100u);
}

// After a frame the loop sleeps until the next slot and then looks at the display once, so changes and
// pointer moves before the slot cost no wake-ups.
TEST(DuplicationLoop, ChangeTooSoonAfterAnEmissionComesOutAtItsSlotAfterASleep) {
  LoopRun run;
  run.display.at(0, picture());
  run.display.at(5, picture(std::vector<DirtyRect>{{0, 2, 8, 1}}));
  run.display.at(9, picture(std::vector<DirtyRect>{{0, 3, 8, 1}}));
  run.display.end_at(500);
  ASSERT_TRUE(run.go({std::nullopt, 60, true}));
  ASSERT_EQ(run.frames.size(), 2u);
  EXPECT_EQ(run.ms_of(0), 0);
  // ceil(16.67) = 17 ms, then one look
  ASSERT_FALSE(run.clock.sleeps.empty());
  EXPECT_EQ(run.clock.sleeps[0], 17u);
  EXPECT_EQ(run.display.timeouts[1], (std::pair<int64_t, uint32_t>{5'017 * kMs, 0u}));
  EXPECT_EQ(run.ms_of(1), 17);
  // Only the dirty rows were read again.
  EXPECT_EQ(run.display.reads.back(), (std::pair<uint32_t, uint32_t>{2, 4}));
}

// Waits end on whole milliseconds (17 for a 16.67 ms slot); a steadily changing desktop still gives
// 60 frames a second, each read at most a millisecond after its slot.
TEST(DuplicationLoop, ASteadilyChangingDesktopKeepsTheSlotsCadence) {
  LoopRun run;
  run.display.at(0, picture());
  for (int t = 2; t < 1100; t += 2) run.display.at(t, picture(std::vector<DirtyRect>{{0, 0, 8, 1}}));
  run.display.end_at(1200);
  ASSERT_TRUE(run.go({std::nullopt, 60, false}));
  size_t in_first_second = 0;
  for (size_t i = 0; i < run.frames.size(); ++i) {
    if (run.ms_of(i) < 1000) ++in_first_second;
    if (i > 0) {
      EXPECT_GE(run.ms_of(i) - run.ms_of(i - 1), 16) << i;
      EXPECT_LE(run.ms_of(i) - run.ms_of(i - 1), 17) << i;
    }
  }
  EXPECT_EQ(in_first_second, 60u);
}

TEST(DuplicationLoop, ZeroFpsEmitsEveryChangeUnpaced) {
  LoopRun run;
  run.display.at(0, picture());
  for (int i = 1; i <= 5; ++i) run.display.at(i, picture(std::vector<DirtyRect>{{0, 0, 8, 1}}));
  run.display.end_at(300);
  ASSERT_TRUE(run.go({std::nullopt, 0, true}));
  EXPECT_EQ(run.frames.size(), 6u);
}

TEST(DuplicationLoop, PointerOnlyChangesArePacedAndDrawnOrIgnoredWithTheCursorOff) {
  for (bool cursor : {true, false}) {
    LoopRun run;
    run.display.at(0, picture());
    run.display.at(1, pointer_at(2, 3, true));
    // A move every 2 ms for 100 ms: at most one frame per 1/30 s.
    for (int t = 3; t < 103; t += 2) run.display.at(t, pointer_at(2 + t % 4, 3));
    run.display.end_at(400);
    ASSERT_TRUE(run.go({std::nullopt, 30, cursor}));
    if (!cursor) {
      EXPECT_EQ(run.frames.size(), 1u);
      continue;
    }
    ASSERT_GE(run.frames.size(), 3u);
    EXPECT_LE(run.frames.size(), 5u);
    for (size_t i = 1; i < run.frames.size(); ++i) EXPECT_GE(run.ms_of(i) - run.ms_of(i - 1), 33);
    // The image itself never holds the pointer: one drawn pixel per frame.
    for (size_t i = 1; i < run.frames.size(); ++i) {
      int red = 0;
      for (size_t p = 0; p < run.frames[i].pixels.size(); p += 4) red += run.frames[i].pixels[p + 2] == 255;
      EXPECT_EQ(red, 1);
    }
    // Pointer-only frames re-read nothing.
    EXPECT_EQ(run.display.reads.size(), 1u);
  }
}

TEST(DuplicationLoop, RowsToReadFollowDirtyRectsAndTheCrop) {
  LoopRun run;
  CaptureRegion region{2, 2, 4, 3};  // rows 2..4 of the display
  run.display.at(0, picture());
  run.display.at(100, picture(std::vector<DirtyRect>{{0, 0, 8, 1}}));  // above the crop: nothing
  run.display.at(200, picture(std::vector<DirtyRect>{{0, 3, 1, 1}}));  // left of the crop: nothing
  run.display.at(300, picture(std::vector<DirtyRect>{{3, 3, 1, 1}, {2, 4, 1, 5}}));
  run.display.at(400, picture(std::nullopt));  // no metadata: all rows
  run.display.end_at(600);
  ASSERT_TRUE(run.go({region, 60, true}));
  using Span = std::pair<uint32_t, uint32_t>;
  EXPECT_THAT(run.display.reads, ::testing::ElementsAre(Span{0, 3}, Span{1, 3}, Span{0, 3}));
  EXPECT_EQ(run.frames.size(), 3u);
  EXPECT_EQ(run.frames[0].width, 4u);
  EXPECT_EQ(run.frames[0].height, 3u);
}

TEST(DuplicationLoop, ANewCropSizeStartsFromAZeroImageAndReadsAllRows) {
  LoopRun run;
  run.display.at(0, picture(std::nullopt, 8, 6));
  run.display.at(100, picture(std::vector<DirtyRect>{{0, 0, 1, 1}}, 4, 4));
  run.display.end_at(300);
  ASSERT_TRUE(run.go({std::nullopt, 60, false}));
  ASSERT_EQ(run.frames.size(), 2u);
  EXPECT_EQ(run.frames[1].width, 4u);
  EXPECT_EQ(run.display.reads.back(), (std::pair<uint32_t, uint32_t>{0, 4}));
}

TEST(DuplicationLoop, PresentTimeIsUsedOnlyWhenCloseToNowAndAfterTheLastEmission) {
  LoopRun run;
  DisplayUpdate first = picture();
  first.present_time = 4'990 * kMs;  // 10 ms ago: kept
  run.display.at(0, first);
  DisplayUpdate far = picture();
  far.present_time = 3'000 * kMs;  // two seconds away: now
  run.display.at(100, far);
  DisplayUpdate early = picture();
  early.present_time = 5'090 * kMs;  // not later than the emit mark (5'100): now
  run.display.at(200, early);
  run.display.end_at(400);
  ASSERT_TRUE(run.go({std::nullopt, 60, false}));
  ASSERT_EQ(run.frames.size(), 3u);
  EXPECT_EQ(run.ms_of(0), -10);
  EXPECT_EQ(run.ms_of(1), 100);
  EXPECT_EQ(run.ms_of(2), 200);
}

// A picture shows the screen as its changes left it: it is stamped at the middle of the changes it
// gathers, so each is shown as early as late on average and a single change at its own time; never
// after its read, nor before the read before it or the entry before it.
TEST(DuplicationLoop, APictureIsStampedByWhenTheScreenShowedItsChanges) {
  LoopRun run;
  auto changed = [](int64_t from_ms, int64_t to_ms) {
    DisplayUpdate u = picture();
    u.changes_from = (5'000 + from_ms) * kMs;
    u.changes_to = (5'000 + to_ms) * kMs;
    return u;
  };
  run.display.at(0, picture());
  run.display.at(100, changed(92, 98));
  run.display.at(200, changed(188, 188));
  run.display.at(300, changed(290, 320));  // the last one told after the read: the read
  run.display.at(400, changed(10, 20));    // before the last read: after the entry before it
  run.display.end_at(500);
  ASSERT_TRUE(run.go({std::nullopt, 60, false}));
  ASSERT_EQ(run.frames.size(), 5u);
  EXPECT_EQ(run.ms_of(0), 0);
  EXPECT_EQ(run.ms_of(1), 95);
  EXPECT_EQ(run.ms_of(2), 188);
  EXPECT_EQ(run.ms_of(3), 295);
  EXPECT_GT(run.ms_of(4), 383);
  EXPECT_LE(run.ms_of(4), 400);
  EXPECT_TRUE(std::is_sorted(run.sent_ms.begin(), run.sent_ms.end()));
}

TEST(DuplicationLoop, LostDisplayIsReopenedAtOnceThenEvery250ms) {
  LoopRun run;
  run.display.fail_reopens = 2;
  run.display.at(0, picture());
  DisplayUpdate lost;
  lost.kind = Kind::Lost;
  run.display.at(50, lost);
  run.display.at(900, picture());
  run.display.end_at(1000);
  ASSERT_TRUE(run.go({std::nullopt, 60, false}));
  EXPECT_EQ(run.display.reopens, 3);
  // Beside the sleeps until a frame's next slot, 17 ms each.
  EXPECT_THAT(run.clock.sleeps, ::testing::Each(::testing::AnyOf(250u, 16u, 17u)));
  EXPECT_EQ(std::count(run.clock.sleeps.begin(), run.clock.sleeps.end(), 250u), 2);
  EXPECT_EQ(run.frames.size(), 2u);
}

TEST(DuplicationLoop, FrameFailuresAreCountedLoggedAt1And100AndPause20ms) {
  auto& log = mirel_testing::LogCapture::get();
  log.clear();
  LoopRun run;
  run.display.at(0, picture());
  DisplayUpdate failed;
  failed.kind = Kind::Failed;
  failed.error = "acquire failed";
  for (int i = 0; i < 120; ++i) run.display.at(1 + i, failed);
  run.display.end_at(4000);
  ASSERT_TRUE(run.go({std::nullopt, 60, false}));
  // Beside the sleeps until the next slot.
  EXPECT_EQ(std::count(run.clock.sleeps.begin(), run.clock.sleeps.end(), 20u), 120);
  EXPECT_THAT(run.clock.sleeps, ::testing::Each(::testing::AnyOf(20u, 16u, 17u)));
  EXPECT_THAT(log.messages(), ::testing::ElementsAre("desktop duplication frame failed (1x): acquire failed",
                                                     "desktop duplication frame failed (100x): acquire failed"));
}

TEST(DuplicationLoop, FailedReadDropsThePendingRowsAndTheNextChangeReadsAgain) {
  LoopRun run;
  run.display.fail_reads = 1;
  run.display.at(0, picture());
  run.display.at(100, picture(std::vector<DirtyRect>{{0, 1, 8, 1}}));
  run.display.end_at(300);
  ASSERT_TRUE(run.go({std::nullopt, 60, false}));
  ASSERT_EQ(run.frames.size(), 1u);
  EXPECT_EQ(run.display.reads.size(), 2u);
}

TEST(DuplicationLoop, EndsWithoutErrorWhenTheReceiverIsGone) {
  LoopRun run;
  run.channel.receiver = FrameReceiver();
  for (int i = 0; i < 3; ++i) run.display.at(i * 100, picture());
  run.display.end_at(10'000);
  ASSERT_TRUE(run.go({std::nullopt, 60, false}));
  EXPECT_FALSE(run.stop.load());
  EXPECT_EQ(run.display.reads.size(), 1u);
}

TEST(DuplicationLoop, RegionOutsideTheDisplayEndsTheCaptureWithAnError) {
  LoopRun run;
  run.display.at(0, picture());
  auto result = run.go({CaptureRegion{4294967286u, 0, 100, 100}, 60, true});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "capture region 4294967286,0 100x100 lies outside the 8x6 image");
  EXPECT_TRUE(run.frames.empty());
}

DirtyArea area_of(std::initializer_list<CropRect> boxes) {
  DirtyArea area;
  for (const CropRect& b : boxes) area.add(b);
  return area;
}

// Every pixel of every box added stays inside the area; boxes past the limit merge where they grow least.
TEST(DirtyArea, KeepsEveryChangedPixelInAFewBoxes) {
  using Boxes = std::vector<CropRect>;
  EXPECT_TRUE(area_of({{3, 3, 0, 5}, {1, 1, 4, 0}}).empty());
  EXPECT_EQ(area_of({{0, 0, 10, 10}, {2, 2, 3, 3}}).boxes(), (Boxes{{0, 0, 10, 10}}));  // inside one
  EXPECT_EQ(area_of({{2, 2, 3, 3}, {0, 0, 10, 10}}).boxes(), (Boxes{{0, 0, 10, 10}}));  // over one
  DirtyArea many;
  for (uint32_t i = 0; i < DirtyArea::kMaxBoxes; ++i) many.add(CropRect{i * 100, 0, 10, 10});
  many.add(CropRect{705, 5, 10, 10});  // nearest the box at x 700
  ASSERT_EQ(many.boxes().size(), DirtyArea::kMaxBoxes);
  EXPECT_EQ(many.boxes().back(), (CropRect{700, 0, 15, 15}));
  EXPECT_EQ(many.boxes().front(), (CropRect{0, 0, 10, 10}));
  const auto rows = many.rows();
  ASSERT_TRUE(rows);
  EXPECT_EQ(std::pair(rows->first, rows->end), std::pair(0u, 15u));
  EXPECT_FALSE(DirtyArea{}.rows());
  // Display rectangles are cut to the crop and given in its pixels.
  const CropRect crop{100, 50, 200, 100};
  EXPECT_EQ(dirty_area({{90, 40, 20, 20}, {0, 0, 50, 50}, {250, 140, 100, 100}}, crop).boxes(),
            (Boxes{{0, 0, 10, 10}, {150, 90, 50, 10}}));
}

// A buffer handed out again must refresh exactly what changed since it last held a picture.
TEST(AreaHistory, AnswersWhatABufferMustRefresh) {
  using Boxes = std::vector<CropRect>;
  constexpr uint32_t kWidth = 200, kHeight = 100;
  const Boxes whole{{0, 0, kWidth, kHeight}};
  AreaHistory history;
  const uint64_t first = history.record(DirtyArea::whole(kWidth, kHeight));
  const uint64_t second = history.record(area_of({{10, 10, 5, 10}}));
  const uint64_t quiet = history.record(DirtyArea{});
  const uint64_t fourth = history.record(area_of({{150, 50, 10, 10}}));
  struct Case {
    const char* what;
    uint64_t synced;
    Boxes stale;
  } cases[] = {
      {"a buffer that holds nothing", 0, whole},
      {"the latest read", fourth, {}},
      {"one read behind", quiet, {{150, 50, 10, 10}}},
      {"behind a read without change", second, {{150, 50, 10, 10}}},
      {"several reads behind", first, {{10, 10, 5, 10}, {150, 50, 10, 10}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(history.stale_since(c.synced, kWidth, kHeight).boxes(), c.stale);
  }

  // Older than the history reaches, or from before a reset: the whole picture.
  for (uint64_t i = 0; i < AreaHistory::kHistory; ++i) history.record(area_of({{0, 0, 1, 1}}));
  EXPECT_EQ(history.stale_since(fourth, kWidth, kHeight).boxes(), (Boxes{{0, 0, 1, 1}}));  // still known
  history.record(area_of({{0, 0, 1, 1}}));
  EXPECT_EQ(history.stale_since(fourth, kWidth, kHeight).boxes(), whole);
  const uint64_t latest = history.record(area_of({{5, 5, 1, 1}}));
  EXPECT_EQ(history.stale_since(latest - 1, kWidth, kHeight).boxes(), (Boxes{{5, 5, 1, 1}}));
  history.reset();
  EXPECT_EQ(history.stale_since(latest, kWidth, kHeight).boxes(), whole);
}

}  // namespace
}  // namespace mirel_capture
