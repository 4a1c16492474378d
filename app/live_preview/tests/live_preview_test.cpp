#include <gtest/gtest.h>

#include "mirel_preview/preview_frame.h"
#include "tarno_lib/live_preview/live_preview.h"

namespace tarno_lib::live_preview {
namespace {

using namespace std::chrono_literals;
using mirel_zoom::CameraSample;

// A captured frame whose pixel (x, y) is B = x, G = y, R = x + y (each mod 256), alpha 0 as an X
// capture of a depth-24 window gives it.
mirel_capture::CapturedFrame pattern_frame(uint32_t w, uint32_t h) {
  mirel_capture::CapturedFrame frame;
  frame.width = w;
  frame.height = h;
  frame.pixels.resize(size_t{w} * h * 4);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = frame.pixels.data() + (size_t{y} * w + x) * 4;
      p[0] = static_cast<uint8_t>(x);
      p[1] = static_cast<uint8_t>(y);
      p[2] = static_cast<uint8_t>(x + y);
      p[3] = 0;
    }
  return frame;
}

struct Picture {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> bytes;
  const uint8_t* at(uint32_t x, uint32_t y) const { return bytes.data() + (size_t{y} * width + x) * 4; }
};

Picture picture_of(const std::vector<uint8_t>& message) {
  auto view = mirel_preview::read_preview_frame(message);
  EXPECT_TRUE(view);
  EXPECT_EQ(view->time_ns, 0u);
  return {view->width, view->height, message};
}

TEST(RenderPreview, SizesFromTheCaptureAndTheZoom) {
  const struct {
    uint32_t w, h;
    double zoom;
    uint32_t out_w, out_h;
  } cases[] = {
      {1920, 1080, 1.0, 640, 360},  // copy 960 x 540
      {1920, 1080, 1.8, 533, 300},  // crop 533 x 300, no scaling
      {3840, 2160, 1.0, 640, 360},  // copy 1280 x 720
      {400, 1200, 1.0, 400, 1200},  // only the width is capped
      {1, 1, 4.0, 1, 1},
  };
  for (const auto& c : cases) {
    const auto copy = reduce_for_preview(pattern_frame(c.w, c.h));
    const Picture p = picture_of(render_preview(copy, {0.5, 0.5, c.zoom}, std::nullopt));
    EXPECT_EQ(p.width, c.out_w) << c.w << "x" << c.h << " at " << c.zoom;
    EXPECT_EQ(p.height, c.out_h) << c.w << "x" << c.h << " at " << c.zoom;
  }
}

TEST(RenderPreview, BoxSpansAverageAndSwapToRgbaWithOpaqueAlpha) {
  // 960 x 540 copy to 640 x 360: output column 0 is copy column 0, column 1 averages columns 1 and 2,
  // column 2 is column 3.
  const auto copy = reduce_for_preview(pattern_frame(1920, 1080));
  const Picture p = picture_of(render_preview(copy, {0.5, 0.5, 1.0}, std::nullopt));
  auto copy_px = [&](uint32_t x, uint32_t y) { return copy.pixels.data() + (size_t{y} * copy.preview_width + x) * 4; };
  auto rgba_of_average = [&](std::initializer_list<std::pair<uint32_t, uint32_t>> pixels) {
    uint32_t s[3] = {};
    for (auto [x, y] : pixels)
      for (int k = 0; k < 3; ++k) s[k] += copy_px(x, y)[k];
    const auto n = static_cast<uint32_t>(pixels.size());
    return std::vector<uint8_t>{static_cast<uint8_t>(s[2] / n), static_cast<uint8_t>(s[1] / n),
                                static_cast<uint8_t>(s[0] / n), 255};
  };
  auto out = [&](uint32_t x, uint32_t y) { return std::vector<uint8_t>(p.at(x, y), p.at(x, y) + 4); };
  EXPECT_EQ(out(0, 0), rgba_of_average({{0, 0}}));
  EXPECT_EQ(out(1, 0), rgba_of_average({{1, 0}, {2, 0}}));
  EXPECT_EQ(out(2, 0), rgba_of_average({{3, 0}}));
  EXPECT_EQ(out(1, 1), rgba_of_average({{1, 1}, {2, 1}, {1, 2}, {2, 2}}));

  // Zoomed 1.8 about the middle: crop 533 x 300 at (214, 120) of the copy, copied pixel for pixel.
  const Picture zoomed = picture_of(render_preview(copy, {0.5, 0.5, 1.8}, std::nullopt));
  EXPECT_EQ(std::vector<uint8_t>(zoomed.at(0, 0), zoomed.at(0, 0) + 4), rgba_of_average({{214, 120}}));
  // A centre at the edge clamps the crop inside the copy.
  const Picture corner = picture_of(render_preview(copy, {1.0, 1.0, 1.8}, std::nullopt));
  EXPECT_EQ(std::vector<uint8_t>(corner.at(532, 299), corner.at(532, 299) + 4), rgba_of_average({{959, 539}}));
}

TEST(RenderPreview, PointerDotIsAWhiteDiscInADarkRing) {
  const auto copy = reduce_for_preview(pattern_frame(1280, 720));  // 1280 x 720 -> 640 x 360
  const auto plain = render_preview(copy, {0.5, 0.5, 1.0}, std::nullopt);
  const Picture p = picture_of(render_preview(copy, {0.5, 0.5, 1.0}, mirel_zoom::Vec2{0.5, 0.5}));
  // Centre (320, 180) in output pixels, measured from integer pixel indexes.
  auto rgb = [&](uint32_t x, uint32_t y) { return std::vector<uint8_t>(p.at(x, y), p.at(x, y) + 4); };
  EXPECT_EQ(rgb(320, 180), (std::vector<uint8_t>{255, 255, 255, 255}));
  EXPECT_EQ(rgb(323, 180), (std::vector<uint8_t>{255, 255, 255, 255}));  // d = 3
  EXPECT_EQ(rgb(324, 180), (std::vector<uint8_t>{20, 20, 24, 255}));     // d = 4
  EXPECT_EQ(rgb(323, 184), (std::vector<uint8_t>{20, 20, 24, 255}));     // d = 5
  const Picture bare = picture_of(plain);
  EXPECT_EQ(std::vector<uint8_t>(p.at(326, 180), p.at(326, 180) + 4),
            std::vector<uint8_t>(bare.at(326, 180), bare.at(326, 180) + 4));  // d = 6

  // Zoomed 2x about the middle, a pointer at the bottom-right corner falls far outside the crop.
  EXPECT_EQ(render_preview(copy, {0.5, 0.5, 2.0}, mirel_zoom::Vec2{1.0, 1.0}),
            render_preview(copy, {0.5, 0.5, 2.0}, std::nullopt));
}

TEST(PreviewChannel, HoldsOneCopyDropsTheRestAndClosesWithTheSender) {
  auto channel = PreviewChannel::make();
  PreviewCopy a;
  a.timestamp = 1;
  PreviewCopy b;
  b.timestamp = 2;
  channel.sender.offer(a);
  channel.sender.offer(b);
  auto got = channel.receiver.try_receive();
  ASSERT_EQ(got.status, PreviewReceiver::Status::copy);
  EXPECT_EQ(got.copy.timestamp, 1);
  EXPECT_EQ(channel.receiver.try_receive().status, PreviewReceiver::Status::timeout);
  EXPECT_EQ(channel.receiver.receive(1ms).status, PreviewReceiver::Status::timeout);

  channel.sender.offer(b);
  { auto gone = std::move(channel.sender); }
  got = channel.receiver.receive(1s);
  ASSERT_EQ(got.status, PreviewReceiver::Status::copy) << "what was offered is still delivered";
  EXPECT_EQ(got.copy.timestamp, 2);
  EXPECT_EQ(channel.receiver.receive(1s).status, PreviewReceiver::Status::closed);
}

struct KeyBoard {
  session::ChordSample keys;
  std::optional<session::PointerPosition> pointer = session::PointerPosition{960, 540};
};

class FakeKeys final : public session::KeyStateReader {
 public:
  explicit FakeKeys(KeyBoard& board) : m_board(board) {}
  std::optional<session::ChordSample> sample() override { return m_board.keys; }
  std::optional<session::PointerPosition> pointer() override { return m_board.pointer; }

 private:
  KeyBoard& m_board;
};

// A pump on a fake clock (milliseconds) with fake keys, its channel and a subscription to its slot.
struct PumpRig {
  explicit PumpRig(bool draw_dot = false)
      : channel(PreviewChannel::make()), slot(mirel_preview::FramePublisher::new_slot()) {
    subscription.emplace(slot.subscribe());
    LivePreviewInputs in{.copies = channel.receiver,
                         .origin = {},
                         .zoom_amount = 1.8,
                         .region = std::nullopt,
                         .draw_dot = draw_dot,
                         .slot = slot,
                         .stop = stop,
                         .keys = std::make_unique<FakeKeys>(board),
                         .now_ticks = [this] { return now_ms; },
                         .frequency = 1000};
    pump.emplace(std::move(in));
  }
  void offer(uint32_t w = 1920, uint32_t h = 1080) { channel.sender.offer(reduce_for_preview(pattern_frame(w, h))); }
  // One pass at the given clock.
  void pass_at(int64_t ms) {
    now_ms = ms;
    ASSERT_TRUE(pump->pass());
  }
  Picture newest() { return picture_of(*subscription->take_newest()); }

  PreviewChannel channel;
  mirel_preview::FramePublisher slot;
  std::optional<mirel_preview::FrameSubscription> subscription;
  KeyBoard board;
  std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
  int64_t now_ms = 0;
  std::optional<LivePreviewPump> pump;
};

TEST(LivePreviewPump, PublishesTheFirstCopyAtOnceAndNothingWhileAllStandsStill) {
  PumpRig rig;
  rig.pass_at(0);
  EXPECT_EQ(rig.pump->published(), 0u) << "nothing before the first copy";
  rig.offer();
  rig.pass_at(5);
  EXPECT_EQ(rig.pump->published(), 1u);
  EXPECT_EQ(rig.newest().width, 640u);
  for (int64_t t = 10; t < 1000; t += 10) rig.pass_at(t);
  EXPECT_EQ(rig.pump->published(), 1u);
}

TEST(LivePreviewPump, PublishesAtMostSixtyPicturesASecond) {
  PumpRig rig;
  for (int64_t t = 0; t <= 100; t += 5) {  // a fresh copy every 5 ms
    rig.offer();
    rig.pass_at(t);
  }
  EXPECT_EQ(rig.pump->published(), 6u) << "at 0, 20, 40, 60, 80 and 100 ms";
}

TEST(LivePreviewPump, TogglesZoomOnEachPressOfTheWholeCombination) {
  PumpRig rig;
  int64_t t = 0;
  auto hold = [&](bool ctrl, bool shift, bool z) {
    rig.board.keys = {ctrl, shift, z};
    rig.pass_at(t += 10);
  };
  hold(true, true, true);
  EXPECT_TRUE(rig.pump->zoomed());
  for (int i = 0; i < 100; ++i) hold(true, true, true);
  EXPECT_TRUE(rig.pump->zoomed()) << "held down for a second toggles once";
  hold(true, true, false);
  hold(true, true, true);
  EXPECT_FALSE(rig.pump->zoomed()) << "Z released and pressed again";
  hold(false, true, true);
  hold(true, true, true);
  EXPECT_TRUE(rig.pump->zoomed()) << "Ctrl released and pressed again";
  hold(true, false, true);
  EXPECT_TRUE(rig.pump->zoomed());
}

TEST(LivePreviewPump, ZoomedInTheSettledPictureIsTheCrop) {
  PumpRig rig;
  rig.offer();
  rig.board.keys = {true, true, true};
  int64_t t = 0;
  for (; t < 5000; t += 25) rig.pass_at(t);  // the spring settles on zoom 1.8
  rig.board.keys = {};
  rig.pass_at(t);
  rig.offer();
  rig.pass_at(t + 20);
  const Picture p = rig.newest();
  EXPECT_EQ(p.width, 533u);
  EXPECT_EQ(p.height, 300u);
}

TEST(LivePreviewPump, PointerMovesPublishOnlyWhenTheyShowUp) {
  for (bool draw_dot : {false, true}) {
    PumpRig rig(draw_dot);
    rig.offer();
    rig.pass_at(0);
    rig.board.pointer = session::PointerPosition{1000, 560};  // well inside the dead zone
    for (int64_t t = 20; t < 400; t += 20) rig.pass_at(t);
    EXPECT_EQ(rig.pump->published(), draw_dot ? 2u : 1u) << "draw_dot " << draw_dot;
  }
}

TEST(LivePreviewPump, WithoutAPointerTheDotSitsInTheMiddle) {
  PumpRig rig(true);
  rig.board.pointer.reset();
  rig.offer(1280, 720);
  rig.pass_at(0);
  const Picture p = rig.newest();
  EXPECT_EQ(std::vector<uint8_t>(p.at(320, 180), p.at(320, 180) + 4), (std::vector<uint8_t>{255, 255, 255, 255}));
}

TEST(LivePreviewPump, AnEmptyCopyCountsAsPublishedButSendsNothing) {
  PumpRig rig;
  rig.channel.sender.offer(PreviewCopy{});
  rig.pass_at(0);
  EXPECT_EQ(rig.slot.version(), 0u);
  rig.pass_at(100);
  EXPECT_EQ(rig.slot.version(), 0u) << "not fresh, nothing moved";
}

TEST(LivePreviewPump, EndsOnStopOrWhenTheWriterIsGone) {
  PumpRig stopped;
  stopped.stop->store(true);
  EXPECT_FALSE(stopped.pump->pass());
  PumpRig orphaned;
  { auto gone = std::move(orphaned.channel.sender); }
  EXPECT_FALSE(orphaned.pump->pass());
}

TEST(LivePreview, TheThreadPublishesUntilStopped) {
  auto channel = PreviewChannel::make();
  auto slot = mirel_preview::FramePublisher::new_slot();
  auto subscription = slot.subscribe();
  KeyBoard board;
  auto running =
      LivePreview::start({.copies = channel.receiver, .slot = slot, .keys = std::make_unique<FakeKeys>(board)});
  ASSERT_TRUE(running) << running.error();
  channel.sender.offer(reduce_for_preview(pattern_frame(64, 32)));
  EXPECT_EQ(subscription.wait(10s), mirel_preview::FrameSubscription::Change::changed);
  EXPECT_EQ(picture_of(*subscription.take_newest()).width, 64u);
  running->stop_and_join();
  running->stop_and_join();
}

}  // namespace
}  // namespace tarno_lib::live_preview
