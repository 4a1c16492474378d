#pragma once
// A take recorded from fake sources: a screen the test feeds by hand, scripted input, a synthetic
// camera, and a clock and disk the test sets.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "mirel_camera/synthetic_backend.h"
#include "mirel_testing/support.h"
#include "tarno_lib/engine/devices.h"
#include "tarno_lib/engine/testing/test_engine.h"
#include "tarno_lib/frame_store/test_frames.h"
#include "tarno_lib/session/recording.h"

namespace tarno_lib::session::testing {

namespace fs = std::filesystem;
using mirel_testing::TempDir;

constexpr int64_t kFreq = 1'000'000'000;
constexpr int64_t kStart = 5 * kFreq;

// A screen capture the test feeds by hand.
struct FakeScreen {
  mirel_capture::FrameSender sender;
  mirel_capture::FrameReceiver receiver;
  std::atomic<uint64_t> dropped{0};
  std::atomic<bool> stopped{false};
  bool graphics = false;
  bool leaves_out = false;  // paints the program's excluded windows out
  std::optional<ScreenRequest> request;

  FakeScreen() {
    auto channel = mirel_capture::make_frame_channel(64);
    sender = std::move(channel.sender);
    receiver = std::move(channel.receiver);
  }
  void frame(uint32_t i, int64_t at, uint32_t w = 32, uint32_t h = 16) {
    mirel_capture::CapturedFrame f = frame_store::testing::pattern_frame(w, h, i, at);
    ASSERT_EQ(sender.try_send(f), mirel_capture::SendResult::Sent);
  }
  // The capture ends by itself (a display gone).
  void end() { sender = {}; }
};

// Waits until the writer has stored `frames` entries and closed the store (it does so as soon as it
// sees the capture's channel closed).
inline void wait_for_index(const fs::path& take_dir, uint64_t frames) {
  const fs::path index = take_dir / "index.bin";
  for (int i = 0; i < 500; ++i) {
    std::error_code ec;
    if (fs::file_size(index, ec) == frames * 28) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ADD_FAILURE() << "the writer never stored " << frames << " frames";
}

class FeedOf final : public ScreenFeed {
 public:
  explicit FeedOf(FakeScreen& screen) : m_screen(screen) {}
  mirel_capture::FrameReceiver take_frames() override { return std::move(m_screen.receiver); }
  bool graphics_capture() const override { return m_screen.graphics; }
  bool leaves_own_windows_out() const override { return m_screen.leaves_out; }
  uint64_t dropped() const override { return m_screen.dropped; }
  mirel_platform::Status stop() override {
    m_screen.stopped = true;
    m_screen.sender = {};
    return {};
  }

 private:
  FakeScreen& m_screen;
};

class FakeInput final : public InputFeed {
 public:
  explicit FakeInput(std::vector<mirel_input::RawInputEvent> events) : m_events(std::move(events)) {}
  std::vector<mirel_input::RawInputEvent> drain() override { return std::exchange(m_events, {}); }
  mirel_platform::Status stop() override { return {}; }

 private:
  std::vector<mirel_input::RawInputEvent> m_events;
};

inline mirel_camera::SyntheticCamera synthetic_camera(std::string id) {
  mirel_camera::SyntheticCamera camera;
  camera.device = {id, "Camera " + id};
  camera.current = {64, 48, 0};
  return camera;
}

struct Rig {
  TempDir dir;
  std::shared_ptr<mirel_camera::SyntheticBackend> cameras =
      std::make_shared<mirel_camera::SyntheticBackend>(std::vector{synthetic_camera("cam-a")});
  std::shared_ptr<EngineCore> core = tarno_lib::testing::test_engine(nullptr, EngineDevices{.camera = cameras});
  FakeScreen screen;
  std::vector<mirel_input::RawInputEvent> input;
  // The input recorder's start fails with this text.
  std::optional<std::string> input_error;
  std::optional<uint64_t> free_space = uint64_t(1) << 40;
  int64_t ticks = kStart;
  uint64_t ms = 1'000;
  int dnd_applied = 0, dnd_restored = 0;

  // The capture's rate matches the frames the rig feeds.
  Rig() { core->fps = 30; }

  fs::path recovery() const { return dir / "tarno-recovery"; }

  RecordingSources sources() {
    RecordingSources s;
    s.start_screen = [this](const ScreenRequest& r) -> mirel_platform::Result<std::unique_ptr<ScreenFeed>> {
      screen.request = r;
      return std::make_unique<FeedOf>(screen);
    };
    s.start_input = [this]() -> mirel_platform::Result<std::unique_ptr<InputFeed>> {
      if (input_error) return mirel_platform::fail_text(*input_error);
      return std::make_unique<FakeInput>(input);
    };
    s.recovery_dir = [this]() -> mirel_platform::Result<fs::path> { return recovery(); };
    s.free_disk_space = [this](const fs::path&) { return free_space; };
    s.now_ms = [this] { return ms; };
    s.now_ticks = [this] { return ticks; };
    s.apply_dnd = [this] { ++dnd_applied; };
    s.restore_dnd = [this] { ++dnd_restored; };
    s.key_threads = false;
    return s;
  }

  mirel_platform::Status start() { return start_recording(*core, sources()); }
  // Frames 1/30 s apart from the start tick.
  void frames(uint32_t n, uint32_t from = 0) {
    for (uint32_t i = from; i < from + n; ++i) screen.frame(i, kStart + int64_t(i) * kFreq / 30);
  }
};

}  // namespace tarno_lib::session::testing
