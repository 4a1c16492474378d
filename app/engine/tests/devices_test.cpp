#include "tarno_lib/engine/devices.h"

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <future>
#include <thread>

#include "mirel_audio/audio_endpoint.h"
#include "mirel_camera/synthetic_backend.h"
#include "tarno_lib/engine/capture_settings.h"
#include "tarno_lib/engine/testing/test_engine.h"

namespace tarno_lib::engine {
namespace {

using namespace std::chrono_literals;

mirel_camera::SyntheticCamera camera_named(std::string id) {
  mirel_camera::SyntheticCamera camera;
  camera.device = {id, "Camera " + id};
  camera.current = {64, 48, 0};
  return camera;
}

// Counts the opens of each device.
class CountingBackend final : public mirel_camera::CameraBackend {
 public:
  CountingBackend() : m_inner({camera_named("cam-a"), camera_named("cam-b")}) {}
  mirel_platform::Result<std::vector<mirel_camera::CameraDevice>> list_devices() override {
    return m_inner.list_devices();
  }
  mirel_platform::Result<std::unique_ptr<mirel_camera::CameraStream>> open(
      const mirel_camera::CameraDevice& device) override {
    opened.push_back(device.id);
    return m_inner.open(device);
  }
  std::vector<std::string> opened;

 private:
  mirel_camera::SyntheticBackend m_inner;
};

struct FakeMeter final : LevelMeter {
  explicit FakeMeter(float level) : level(level) {}
  float read_level() override { return std::exchange(level, 0.0f); }
  float level;
};

TEST(CameraPreview, StartsOnceStopsAndRestartsOnAnotherDevice) {
  auto backend = std::make_shared<CountingBackend>();
  auto core = testing::test_engine(nullptr, EngineDevices{backend, nullptr});
  EXPECT_FALSE(camera_preview_frame(*core));  // before any preview: nothing

  ASSERT_TRUE(set_camera_preview(*core, true));  // the camera setting is off: nothing runs
  EXPECT_TRUE(backend->opened.empty());

  set_capture_camera(*core, true, "cam-a");
  ASSERT_TRUE(set_camera_preview(*core, true));
  ASSERT_TRUE(set_camera_preview(*core, true));
  EXPECT_EQ(backend->opened, std::vector<std::string>{"cam-a"});  // the same device is kept
  mirel_camera::Picture picture;
  for (auto until = std::chrono::steady_clock::now() + 10s; !picture && std::chrono::steady_clock::now() < until;) {
    picture = camera_preview_frame(*core);
    std::this_thread::yield();
  }
  ASSERT_TRUE(picture);
  ASSERT_GE(picture->size(), 2u);
  EXPECT_EQ((*picture)[0], 0xFF);
  EXPECT_EQ((*picture)[1], 0xD8);  // a JPEG picture

  set_capture_camera(*core, true, "cam-b");
  ASSERT_TRUE(set_camera_preview(*core, true));
  EXPECT_EQ(backend->opened, (std::vector<std::string>{"cam-a", "cam-b"}));

  ASSERT_TRUE(set_camera_preview(*core, false));
  EXPECT_FALSE(core->camera_preview.get());
  EXPECT_FALSE(camera_preview_frame(*core));

  set_capture_camera(*core, true, "cam-missing");
  auto failed = set_camera_preview(*core, true);
  EXPECT_FALSE(failed);
  EXPECT_FALSE(core->camera_preview.get());
}

TEST(CameraPreview, NeverStartsWhileATakeHoldsTheCamera) {
  auto backend = std::make_shared<CountingBackend>();
  auto core = testing::test_engine(nullptr, EngineDevices{backend, nullptr});
  set_capture_camera(*core, true, std::nullopt);
  core->recording_active = true;
  ASSERT_TRUE(set_camera_preview(*core, true));
  EXPECT_TRUE(backend->opened.empty());

  // A take that starts while a preview call waits for the camera: the call must start nothing.
  core->recording_active = false;
  core->camera_lock.lock();  // the take's camera step
  auto call = std::async(std::launch::async, [&] { return set_camera_preview(*core, true); });
  for (auto until = std::chrono::steady_clock::now() + 50ms; std::chrono::steady_clock::now() < until;) {
    std::this_thread::yield();
  }
  core->recording_active = true;
  core->camera_lock.unlock();
  EXPECT_TRUE(call.get());
  EXPECT_TRUE(backend->opened.empty());
  EXPECT_FALSE(core->camera_preview.get());
}

TEST(MicCheck, ReplacesKeepsOnFailureAndStopsDuringATake) {
  std::vector<std::string> started;
  EngineDevices devices;
  devices.start_level_meter = [&](const mirel_audio::AudioEndpoint& endpoint, int64_t,
                                  int64_t) -> mirel_platform::Result<std::shared_ptr<LevelMeter>> {
    started.push_back(endpoint.id.empty() ? "default" : endpoint.id);
    if (endpoint.id == "broken") return mirel_platform::fail_text("audio init: no such source");
    return std::make_shared<FakeMeter>(0.5f);
  };
  auto core = testing::test_engine(nullptr, devices);
  EXPECT_EQ(audio_levels(*core).mic, 0.0f);

  ASSERT_TRUE(set_mic_check(*core, true, std::nullopt));
  auto first = core->mic_check.get();
  EXPECT_EQ(set_mic_check(*core, true, "broken").error(), "audio init: no such source");
  EXPECT_EQ(core->mic_check.get(), first);  // the running check goes on
  const AudioLevels levels = audio_levels(*core);
  EXPECT_EQ(levels.mic, 0.5f);
  EXPECT_EQ(levels.system, 0.0f);
  EXPECT_EQ(audio_levels(*core).mic, 0.0f);  // each read covers the time since the last

  core->recording_active = true;
  ASSERT_TRUE(set_mic_check(*core, true, std::nullopt));
  EXPECT_FALSE(core->mic_check.get());
  EXPECT_EQ(started, (std::vector<std::string>{"default", "broken"}));
}

TEST(MicCheck, AStartThatATakeOvertakesIsNotKept) {
  std::promise<void> release;
  auto released = release.get_future().share();
  std::promise<void> starting;
  EngineDevices devices;
  std::atomic<int> starts{0};
  devices.start_level_meter = [&](const mirel_audio::AudioEndpoint&, int64_t,
                                  int64_t) -> mirel_platform::Result<std::shared_ptr<LevelMeter>> {
    if (starts++ == 0) {
      starting.set_value();
      released.wait();
    }
    return std::make_shared<FakeMeter>(0.1f);
  };
  auto core = testing::test_engine(nullptr, devices);
  auto first = std::async(std::launch::async, [&] { return set_mic_check(*core, true, std::nullopt); });
  starting.get_future().wait();
  // A second call waits for the first instead of starting a capture of its own meanwhile.
  auto second = std::async(std::launch::async, [&] { return set_mic_check(*core, true, std::nullopt); });
  EXPECT_EQ(second.wait_for(100ms), std::future_status::timeout);
  EXPECT_EQ(starts.load(), 1);
  // A take starts while the first capture starts: it stops the check (none is stored yet).
  core->recording_active = true;
  core->mic_check.set(nullptr);
  release.set_value();
  EXPECT_TRUE(first.get());
  EXPECT_TRUE(second.get());
  EXPECT_FALSE(core->mic_check.get());
  EXPECT_EQ(starts.load(), 1);  // the second saw the take and started nothing
}

TEST(AudioLevels, DuringATakeTheFirstCaptureOfEachSource) {
  auto core = testing::test_engine();
  auto cell = [](float v) { return std::make_shared<std::atomic<uint32_t>>(std::bit_cast<uint32_t>(v)); };
  auto session = std::make_shared<RecordingSessionBase>();
  session->audio_levels = {{mirel_project::AudioSource::system, cell(0.25f)},
                           {mirel_project::AudioSource::system, cell(0.9f)}};
  core->recording.set(session);
  core->mic_check.set(std::make_shared<FakeMeter>(0.7f));  // not read during a take
  const AudioLevels levels = audio_levels(*core);
  EXPECT_EQ(levels.mic, 0.0f);
  EXPECT_EQ(levels.system, 0.25f);
  EXPECT_EQ(audio_levels(*core).system, 0.0f);
  EXPECT_EQ(audio_levels_json({0.05f, 1.0f}), R"({"mic":0.05,"system":1})");
}

}  // namespace
}  // namespace tarno_lib::engine
