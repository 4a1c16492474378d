// A whole take through the commands and the real sources: the display of the test services with a
// window moving on it, pointer moves, clicks and keys made with xdotool, the virtual microphone and
// the system audio with a tone playing, and the synthetic camera.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <thread>
#include <utility>

#include "../../../commands/tests/command_fixture.h"
#include "mirel_audio/wav.h"
#include "mirel_camera/synthetic_backend.h"
#include "mirel_platform/perf_counter.h"
#include "mirel_platform/thread.h"
#include "mirel_project/project_file.h"
#include "mirel_testing/busy_processors.h"
#include "mirel_testing/played_sound.h"
#include "mirel_testing/services.h"
#include "mirel_testing/support.h"
#include "tarno_lib/camera/camera.h"
#include "tarno_lib/engine/testing/test_engine.h"
#include "tarno_lib/frame_store/frame_store.h"
#include "tarno_lib/managed_state.h"
#include "tarno_lib/session/take_folders.h"
#include "x11_test_window.h"

namespace tarno_lib::session {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int run(const std::string& command) { return std::system(command.c_str()); }

double seconds_since(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// Zero crossings per second of the first channel between two times.
double crossing_rate(const mirel_audio::PcmTrack& track, double from, double to) {
  const size_t first = size_t(from * track.sample_rate), last = size_t(to * track.sample_rate);
  int crossings = 0;
  for (size_t i = first + 1; i < last && i < track.frames(); ++i) {
    const int16_t a = track.samples[(i - 1) * track.channels], b = track.samples[i * track.channels];
    if ((a < 0) != (b < 0)) ++crossings;
  }
  return crossings / 2.0 / (to - from);
}

double peak_of(const mirel_audio::PcmTrack& track) {
  int peak = 0;
  for (int16_t s : track.samples) peak = std::max(peak, std::abs(int{s}));
  return peak / 32768.0;
}

// Moves a window on its own thread: place(i) for i = 0, 1, ... every `every`, until stop().
class WindowMover {
 public:
  WindowMover(mirel_capture::testing::TestDisplay& display, xcb_window_t window, std::chrono::milliseconds every,
              std::function<std::pair<int, int>(int)> place)
      : m_thread([this, &display, window, every, place = std::move(place)] {
          for (int i = 0; !m_stop; ++i) {
            const auto [x, y] = place(i);
            display.move(window, x, y);
            std::this_thread::sleep_for(every);
          }
        }) {}
  ~WindowMover() { stop(); }
  void stop() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
  }

 private:
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

// The test services' display, a fresh cache folder for the take, and the application with the
// states the recording commands use.
class WholeTake : public ::testing::Test {
 protected:
  void SetUp() override {
    MIREL_REQUIRE_TEST_SERVICES();
    ASSERT_TRUE(display.ok());
    app.app.add_window("main").handle = std::nullopt;
    app.app.state().manage(std::make_shared<HotkeyState>());
    app.app.state().manage(std::make_shared<BorderState>());
  }
  mirel_testing::TempDir dir;
  mirel_testing::ScopedEnv cache{"XDG_CACHE_HOME", (dir / "cache").string()};
  mirel_capture::testing::TestDisplay display;
  commands::testing::CommandApp app;
};

TEST_F(WholeTake, RecordsTheScreenInputAudioAndCameraIntoAnOpenableTake) {
  const xcb_window_t window = display.window(200, 200, 320, 240, 0x2060E0);
  mirel_camera::SyntheticCamera camera;
  camera.device = {"synthetic-0", "Synthetic camera"};
  camera.current = {320, 240, 30};
  auto cameras = std::make_shared<mirel_camera::SyntheticBackend>(std::vector{camera});
  app.engine->fill(tarno_lib::testing::test_engine(app.runtime, EngineDevices{.camera = cameras}));
  ASSERT_EQ(app.call("set_capture_fps", {{"fps", 30}}).text(), "null");
  ASSERT_EQ(app.call("set_capture_audio", {{"mic", true}, {"micDevice", nullptr}, {"system", true}}).text(), "null");
  ASSERT_EQ(app.call("set_capture_camera", {{"on", true}, {"device", nullptr}}).text(), "null");

  // A tone into the system output for the whole take.
  const std::string tone = (dir / "tone.wav").string();
  ASSERT_EQ(run("sox -n -r 48000 -c 2 " + tone + " synth 8 sine 440 vol 0.5"), 0);

  auto start = app.call("start_recording", nlohmann::json::object());
  ASSERT_EQ(start.text(), "null") << start.error();
  // The take began inside the call, once its sound sources delivered; times count from the answer.
  const Clock::time_point started = Clock::now();
  const int64_t answered_tick = mirel_platform::perf_counter::now_ticks();
  mirel_testing::PlayedSound playing("sysaudio", tone);

  // The window moves every few milliseconds, so every captured frame differs; the pointer moves,
  // clicks and types now and then.
  WindowMover mover(display, window, std::chrono::milliseconds(5), [](int i) {
    return std::pair{200 + (i * 13) % 1200, 200 + (i * 7) % 600};
  });
  auto wait_until = [&](double at) {
    while (seconds_since(started) < at) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  };
  wait_until(0.5);
  ASSERT_EQ(run("xdotool mousemove 400 300 click 1 mousemove 900 600 click 3"), 0);
  ASSERT_EQ(run("xdotool key ctrl+c key Return key a"), 0);
  wait_until(2.0);
  // Each call's time is known only between its asking and its answer, which a busy computer spreads.
  const double pause_asked = seconds_since(started);
  ASSERT_EQ(app.call("set_record_paused", {{"paused", true}}).text(), "null");
  const double paused_at = seconds_since(started);
  wait_until(3.0);
  const double resume_asked = seconds_since(started);
  ASSERT_EQ(app.call("set_record_paused", {{"paused", false}}).text(), "null");
  const double resumed_at = seconds_since(started);
  ASSERT_EQ(run("xdotool mousemove 1200 700 click 1"), 0);
  wait_until(5.0);
  const double recorded = seconds_since(started);
  auto finished = app.call("finish_recording", nlohmann::json::object());
  const double ended = seconds_since(started);
  mover.stop();
  display.destroy(window);
  ASSERT_FALSE(finished.is_error()) << finished.error();

  const nlohmann::json summary = finished.value();
  EXPECT_EQ(summary["warning"], nullptr) << summary;
  const double duration = summary["duration"];
  const double frames = summary["frames"];
  // The first tick came shortly before the answer: the screen, input and preview start after it.
  double lead = 0;
  {
    auto locked = app.engine->ready().value()->take.lock();
    ASSERT_TRUE(locked.take());
    lead = double(answered_tick - locked.take()->start_tick) / 1e9;
  }
  EXPECT_GE(lead, 0);
  EXPECT_LT(lead, 0.5);
  EXPECT_NEAR(duration, recorded + lead, 0.2);
  EXPECT_NEAR(frames, 30 * duration, 3 * duration) << summary;

  auto recovery = recovery_dir();
  ASSERT_TRUE(recovery) << recovery.error();
  const std::vector<fs::path> takes = list_sessions(*recovery);
  ASSERT_EQ(takes.size(), 1u);
  const std::optional<fs::path> folder = takes.front();
  auto project = mirel_project::load_project_file(*folder / "project.json");
  ASSERT_TRUE(project) << project.error();
  EXPECT_EQ(project->source.width, 1920u);
  EXPECT_EQ(project->source.height, 1080u);

  // The pause is one cut of the time it lasted.
  ASSERT_EQ(project->cuts.size(), 1u);
  constexpr double kSlack = 0.1;
  EXPECT_GE(project->cuts[0].start, pause_asked + lead - kSlack);
  EXPECT_LE(project->cuts[0].start, paused_at + lead + kSlack);
  EXPECT_GE(project->cuts[0].end, resume_asked + lead - kSlack);
  EXPECT_LE(project->cuts[0].end, resumed_at + lead + kSlack);

  int clicks = 0, keys = 0;
  for (const auto& event : project->events) {
    if (std::holds_alternative<mirel_project::InputEvent::Click>(event.value)) ++clicks;
    if (std::holds_alternative<mirel_project::InputEvent::KeyType>(event.value)) ++keys;
  }
  EXPECT_EQ(clicks, 3);
  EXPECT_GE(keys, 3);
  std::vector<std::string> labels;
  for (const auto& tap : project->key_taps) labels.push_back(tap.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"Ctrl+C", "Enter"}));

  ASSERT_EQ(project->audio.size(), 2u);
  for (const mirel_project::AudioTrack& audio : project->audio) {
    const std::string name = mirel_project::audio_recording_file_name(audio.kind);
    SCOPED_TRACE(name);
    auto track = mirel_audio::read_wav(*folder / name);
    ASSERT_TRUE(track) << track.error();
    // As long as the take (its first to its last frame) and no longer than the test's own clock
    // measured from the first tick to the finish's answer, each within 0.1 s.
    const double seconds = audio.offset + double(track->frames()) / track->sample_rate;
    EXPECT_GE(seconds, duration - 0.1) << "take " << duration << " s";
    EXPECT_LE(seconds, ended + lead + 0.1) << "test clock " << ended << " s";
  }
  auto system = mirel_audio::read_wav(*folder / "system.wav");
  ASSERT_TRUE(system);
  EXPECT_GT(peak_of(*system), 0.2);
  EXPECT_NEAR(crossing_rate(*system, 3.5, 4.5), 440, 10);

  EXPECT_GT(camera::open_track(*folder), 30u);
  EXPECT_TRUE(project->camera);

  // The take is open for editing.
  auto state = app.call("clip_state", nlohmann::json::object());
  EXPECT_FALSE(state.is_error()) << state.error();
}

// A take on a computer busy with three times as many spinning processes as it has processors keeps
// the frames of a window that moves all along: the recording's threads go ahead of ordinary work.
TEST_F(WholeTake, ATakeOnABusyComputerKeepsItsFrames) {
  bool may_favour = false;
  std::thread([&] { may_favour = mirel_platform::favour_current_thread(); }).join();
  if (!may_favour) GTEST_SKIP() << "this process may not put threads ahead of ordinary work";
  const xcb_window_t window = display.window(200, 200, 320, 240, 0x2060E0);
  app.engine->fill(tarno_lib::testing::test_engine(app.runtime));
  ASSERT_EQ(app.call("set_capture_fps", {{"fps", 30}}).text(), "null");
  ASSERT_EQ(app.call("set_capture_audio", {{"mic", false}, {"micDevice", nullptr}, {"system", false}}).text(), "null");
  mirel_testing::BusyProcessors busy(3 * mirel_testing::BusyProcessors::twice_the_processors() / 2);

  auto start = app.call("start_recording", nlohmann::json::object());
  ASSERT_EQ(start.text(), "null") << start.error();
  WindowMover mover(display, window, std::chrono::milliseconds(5), [](int i) {
    return std::pair{200 + (i * 13) % 1200, 200 + (i * 7) % 600};
  });
  std::this_thread::sleep_for(std::chrono::seconds(4));
  auto finished = app.call("finish_recording", nlohmann::json::object());
  mover.stop();
  display.destroy(window);
  ASSERT_FALSE(finished.is_error()) << finished.error();
  EXPECT_EQ(finished.value()["warning"], nullptr) << finished.value();
}

// The first time at which the first channel is louder than `level`, in seconds from the file's start.
double first_sound(const mirel_audio::PcmTrack& track, double level) {
  for (size_t i = 0; i < track.frames(); ++i)
    if (std::abs(int{track.samples[i * track.channels]}) > level * 32768) return double(i) / track.sample_rate;
  return -1;
}

// A sound that is playing when the take starts is heard from the take's first picture on.
TEST_F(WholeTake, SystemSoundPlayingAtTheStartBeginsWithThePicture) {
  const xcb_window_t window = display.window(100, 100, 200, 200, 0x30A040);
  app.engine->fill(tarno_lib::testing::test_engine(app.runtime));
  ASSERT_EQ(app.call("set_capture_audio", {{"mic", false}, {"micDevice", nullptr}, {"system", true}}).text(), "null");

  const std::string tone = (dir / "tone.wav").string();
  ASSERT_EQ(run("sox -n -r 48000 -c 2 " + tone + " synth 4 sine 440 vol 0.5"), 0);
  // The tone is on before the start: its own stream plays on the sink.
  mirel_testing::PlayedSound playing("sysaudio", tone);
  ASSERT_TRUE(playing.wait_playing(std::chrono::seconds(20))) << "the tone never played";
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // a few of its buffers have reached the monitor

  auto start = app.call("start_recording", nlohmann::json::object());
  ASSERT_EQ(start.text(), "null") << start.error();
  WindowMover mover(display, window, std::chrono::milliseconds(10), [](int i) {
    return std::pair{100 + (i * 11) % 800, 100 + (i * 5) % 500};
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  auto finished = app.call("finish_recording", nlohmann::json::object());
  mover.stop();
  display.destroy(window);
  ASSERT_FALSE(finished.is_error()) << finished.error();

  double first_frame = 0;
  {
    auto locked = app.engine->ready().value()->take.lock();
    const Take* take = locked.take();
    ASSERT_TRUE(take && take->frames && !take->frames->entries().empty());
    first_frame = double(take->frames->entries().front().timestamp - take->start_tick) / 1e9;
  }
  auto recovery = recovery_dir();
  ASSERT_TRUE(recovery);
  const std::vector<fs::path> takes = list_sessions(*recovery);
  ASSERT_EQ(takes.size(), 1u);
  auto system = mirel_audio::read_wav(takes.front() / "system.wav");
  ASSERT_TRUE(system) << system.error();
  const double heard = first_sound(*system, 0.1);
  ASSERT_GE(heard, 0) << "no tone in the take";
  // The picture starts at its first stored frame; the tone is there by then (one capture slot of slack).
  EXPECT_LE(heard, std::max(first_frame, 0.0) + 0.034) << "first frame at " << first_frame << " s";
}

}  // namespace
}  // namespace tarno_lib::session
