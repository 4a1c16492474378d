#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "audio_stream.h"
#include "mirel_audio/audio_devices.h"
#include "mirel_audio/wav.h"
#include "mirel_testing/support.h"

namespace mirel_audio {
namespace {

std::vector<uint8_t> floats(std::initializer_list<float> values) {
  std::vector<uint8_t> b(values.size() * 4);
  std::memcpy(b.data(), values.begin(), b.size());
  return b;
}

TEST(Convert, DownmixesAndScalesEveryKind) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    SampleKind kind;
    uint16_t device_channels;
    uint16_t output_channels;
    std::vector<int16_t> want;
  };
  std::vector<Case> cases = {
      {"float mono mean", floats({0.5f, -0.25f, 1.0f, 1.0f}), SampleKind::Float32, 2, 1, {4096, 32767}},
      {"full negative is -32767", floats({-1.0f, -2.0f}), SampleKind::Float32, 1, 1, {-32767, -32767}},
      {"one channel to stereo", floats({0.5f}), SampleKind::Float32, 1, 2, {16384, 16384}},
      {"six channels to stereo",
       floats({0.1f, 0.2f, 0.5f, 0.9f, 0.9f, 0.9f}),
       SampleKind::Float32,
       6,
       2,
       {static_cast<int16_t>(std::round((0.1 + 0.707 * 0.5f) * 32767)),
        static_cast<int16_t>(std::round((0.2f + 0.707 * 0.5f) * 32767))}},
      {"int16", {0x00, 0x40, 0x00, 0x80}, SampleKind::Int16, 1, 1, {16384, -32767}},
      {"int24 sign from the top byte", {0x00, 0x00, 0xC0, 0xFF, 0xFF, 0x7F}, SampleKind::Int24, 1, 1, {-16384, 32767}},
      {"int32", {0x00, 0x00, 0x00, 0x40}, SampleKind::Int32, 1, 1, {16384}},
      {"partial frame ignored", {0x00, 0x40, 0x00}, SampleKind::Int16, 1, 1, {16384}},
      {"zero channels count as one", {0x00, 0x40}, SampleKind::Int16, 0, 1, {16384}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(convert_to_pcm16(c.bytes, c.kind, c.device_channels, c.output_channels), c.want) << c.name;
  }
}

// A scripted stream: 48 kHz mono int16 packets with given positions; an empty script entry makes
// one drain end, and the end of the script is either quiet or a stream error. The capture thread
// reads it while a test may still add to it, so both sides go through the lock.
struct Script {
  struct Item {
    std::vector<int16_t> samples;
    std::optional<uint64_t> position_hns;
    bool silent = false;
    bool pause = false;  // ends the current drain
  };
  std::mutex lock;
  std::condition_variable changed;
  std::deque<Item> items;
  size_t asked_past_end = 0;  // reads that found the script used up
  bool error_at_end = false;
  bool throw_at_end = false;
  uint16_t channels = 1;

  void push(Item item) {
    std::lock_guard hold(lock);
    items.push_back(std::move(item));
  }
  // True once the capture has asked for more after the last item, so every packet before it was
  // taken in (its level raised, its samples written).
  bool wait_used_up() {
    std::unique_lock hold(lock);
    return changed.wait_for(hold, std::chrono::seconds(10), [&] { return items.empty() && asked_past_end > 0; });
  }
};

class ScriptedStream final : public AudioStream {
 public:
  explicit ScriptedStream(std::shared_ptr<Script> script) : m_script(std::move(script)) {}
  StreamFormat format() const override { return {SampleKind::Int16, m_script->channels, 48'000}; }
  mirel_platform::Result<std::optional<StreamPacket>> next_packet() override {
    std::unique_lock hold(m_script->lock);
    if (m_script->items.empty()) {
      ++m_script->asked_past_end;
      m_script->changed.notify_all();
      if (m_script->throw_at_end) throw std::runtime_error("backend broke");
      if (m_script->error_at_end) return mirel_platform::fail_text("source removed");
      return std::optional<StreamPacket>{};
    }
    Script::Item& item = m_script->items.front();
    if (item.pause) {
      m_script->items.pop_front();
      return std::optional<StreamPacket>{};
    }
    m_current = item;
    m_script->items.pop_front();
    StreamPacket p;
    p.data = reinterpret_cast<const uint8_t*>(m_current.samples.data());
    p.bytes = m_current.samples.size() * 2;
    p.frames = static_cast<uint32_t>(m_current.samples.size() / m_script->channels);
    p.silent = m_current.silent;
    p.position_hns = m_current.position_hns;
    return std::optional<StreamPacket>(p);
  }
  void release() override {}
  void stop() override {}

 private:
  std::shared_ptr<Script> m_script;
  Script::Item m_current;
};

StreamOpener opener_for(std::shared_ptr<Script> script) {
  return [script](const AudioEndpoint&) -> mirel_platform::Result<std::unique_ptr<AudioStream>> {
    return std::unique_ptr<AudioStream>(std::make_unique<ScriptedStream>(script));
  };
}

constexpr int64_t kStartTick = 2'000'000'000;  // 2 s on a 1 GHz counter
uint64_t at_seconds(double s) { return static_cast<uint64_t>(std::llround(s * 1e7)); }

// Records `packets` scripted packets of 480 frames (10 ms), the k-th full of the value k + 1 and stamped
// `late(k)` seconds after the time its first frame entered the source, which is 5 ms after the take's
// start plus 10 ms a packet; ends the file at `end` seconds after the start when given.
PcmTrack record_stamped(int packets, const std::function<double(int)>& late, std::optional<double> end = {}) {
  mirel_testing::TempDir dir;
  auto script = std::make_shared<Script>();
  for (int k = 0; k < packets; ++k)
    script->push({std::vector<int16_t>(480, int16_t(k + 1)), at_seconds(2.005 + k * 0.01 + late(k))});
  auto capture = start_audio_capture_with(opener_for(script), AudioEndpoint::default_microphone(), dir / "mic.wav",
                                          kStartTick, 1'000'000'000);
  EXPECT_TRUE(capture) << capture.error();
  if (!capture) return {};
  EXPECT_TRUE(script->wait_used_up());
  if (end) capture->end_at(kStartTick + int64_t(*end * 1e9));
  auto frames = stop_audio_capture(*capture);
  EXPECT_TRUE(frames) << frames.error();
  auto track = read_wav(dir / "mic.wav");
  EXPECT_TRUE(track) << track.error();
  return track.value_or(PcmTrack{});
}

// Where the k-th packet of record_stamped begins in the file; -1 when its value is not there whole.
int64_t packet_at(const PcmTrack& track, int k) {
  const auto first = std::find(track.samples.begin(), track.samples.end(), int16_t(k + 1));
  if (first == track.samples.end() || track.samples.end() - first < 480) return -1;
  return std::all_of(first, first + 480, [&](int16_t v) { return v == k + 1; }) ? first - track.samples.begin() : -1;
}

// A source's frames follow each other: a packet goes where the one before it ended, whatever its own stamp
// says, unless the stamps step for good.
TEST(CaptureLoop, PacketsFollowEachOtherAndOnlyALastingStepOfTheStampsLeavesSilence) {
  struct Case {
    const char* name;
    std::function<double(int)> late;
    int64_t lost_before;  // the packet a lost 100 ms lies before; -1 for none
  };
  const std::vector<Case> cases = {
      {"on time", [](int) { return 0.0; }, -1},
      {"reading on a busy computer, 0.3 s of stamps 80 ms late", [](int k) { return k >= 120 && k < 150 ? 0.08 : 0.0; },
       -1},
      {"jitter of the stamps", [](int k) { return (k * 7919 % 13) * 0.002 - 0.012; }, -1},
      {"the first stamps of a stream, 30 ms early", [](int k) { return k < 20 ? -0.03 : 0.0; }, -1},
      {"100 ms the source lost", [](int k) { return k >= 150 ? 0.1 : 0.0; }, 150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PcmTrack track = record_stamped(300, c.late);
    const int64_t lost = c.lost_before < 0 ? 0 : 4'800;
    ASSERT_EQ(track.frames(), uint64_t(240 + 300 * 480 + lost));
    for (int k = 0; k < 300; ++k) {
      const int64_t at = 240 + k * 480 + (c.lost_before >= 0 && k >= c.lost_before ? lost : 0);
      ASSERT_EQ(packet_at(track, k), at) << k;
    }
    const auto zeros = std::count(track.samples.begin(), track.samples.end(), int16_t{0});
    EXPECT_EQ(zeros, 240 + lost);
  }
}

// A source whose clock runs apart from the take's: once the stamps lie 15 ms later for good, a frame is
// added every tenth of a second, by repeating one (silence there would click).
TEST(CaptureLoop, ADriftIsTakenUpAFrameAtATime) {
  const PcmTrack track = record_stamped(400, [](int k) { return k >= 100 ? 0.015 : 0.0; });
  const uint64_t added = track.frames() - (240 + 400 * 480);
  EXPECT_GE(added, 20u);
  EXPECT_LE(added, 26u);
  EXPECT_EQ(std::count(track.samples.begin(), track.samples.end(), int16_t{0}), 240);
  EXPECT_EQ(packet_at(track, 100), 240 + 100 * 480);
  EXPECT_TRUE(std::is_sorted(track.samples.begin(), track.samples.end()));
}

// The file ends at the take's end: sound past it is left out, sound that never came is silence.
TEST(CaptureLoop, TheFileEndsAtTheTakesEnd) {
  EXPECT_EQ(record_stamped(
                120, [](int) { return 0.0; }, 1.0)
                .frames(),
            48'000u);
  const PcmTrack short_of_it = record_stamped(
      50, [](int) { return 0.0; }, 1.0);
  ASSERT_EQ(short_of_it.frames(), 48'000u);
  EXPECT_EQ(packet_at(short_of_it, 49), 240 + 49 * 480);
  EXPECT_EQ(short_of_it.samples[240 + 50 * 480], 0);
}

TEST(CaptureLoop, SoundBeforeTheStartIsLeftOutAndSilentPacketsAreSilence) {
  mirel_testing::TempDir dir;
  auto script = std::make_shared<Script>();
  // Wholly before the start: dropped (its peak still counts).
  script->push({std::vector<int16_t>(480, 30'000), at_seconds(1.99)});
  script->push({std::vector<int16_t>(480, -16384), at_seconds(2.0)});
  script->push({std::vector<int16_t>(480, 0), at_seconds(2.01), true});  // silent flag
  script->push({std::vector<int16_t>(480, 7), at_seconds(2.02)});
  auto capture = start_audio_capture_with(opener_for(script), AudioEndpoint::default_microphone(), dir / "mic.wav",
                                          kStartTick, 1'000'000'000);
  ASSERT_TRUE(capture) << capture.error();
  ASSERT_TRUE(script->wait_used_up());
  EXPECT_NEAR(capture->read_level(), 30'000.0f / 32'768.0f, 1e-4);
  EXPECT_FLOAT_EQ(capture->read_level(), 0.0f);  // the read resets the cell
  auto frames = stop_audio_capture(*capture);
  ASSERT_TRUE(frames) << frames.error();
  EXPECT_EQ(*frames, 3u * 480);
  auto track = read_wav(dir / "mic.wav");
  ASSERT_TRUE(track) << track.error();
  EXPECT_EQ(track->sample_rate, 48'000u);
  EXPECT_EQ(track->channels, 1);
  ASSERT_EQ(track->samples.size(), 3u * 480);
  EXPECT_EQ(track->samples[0], -16384);
  EXPECT_EQ(track->samples[480], 0);
  EXPECT_EQ(track->samples[960], 7);
}

// A source that delivers nothing for its first second and then all of it at once (a sound server
// that wakes late): meanwhile the file keeps within a quarter of a second of the take's clock, so a
// kill loses no more than that, and the late sound takes the place of the stand-in silence.
TEST(CaptureLoop, AStalledSourceIsKeptUpWithAndItsLateSoundWrittenInPlace) {
  mirel_testing::TempDir dir;
  auto script = std::make_shared<Script>();
  auto now = std::make_shared<std::atomic<int64_t>>(kStartTick);
  auto capture = start_audio_capture_with(opener_for(script), AudioEndpoint::default_microphone(), dir / "mic.wav",
                                          kStartTick, 1'000'000'000, [now] { return now->load(); });
  ASSERT_TRUE(capture) << capture.error();
  EXPECT_EQ(read_wav(dir / "mic.wav")->frames(), 0u);  // a WAV file from the start

  now->store(kStartTick + 1'000'000'000);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (read_wav(dir / "mic.wav")->frames() < 48'000 * 3 / 4 - 4'800 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const uint64_t stood_in = read_wav(dir / "mic.wav")->frames();
  EXPECT_GE(stood_in, 48'000u * 3 / 4 - 4'800);
  EXPECT_LE(stood_in, 48'000u * 3 / 4);

  // The second arrives, stamped from the start; then the next packet follows on.
  for (int i = 0; i < 100; ++i) script->push({std::vector<int16_t>(480, int16_t(i + 1)), at_seconds(2.0 + i * 0.01)});
  script->push({std::vector<int16_t>(480, 500), at_seconds(3.0)});
  ASSERT_TRUE(script->wait_used_up());
  auto frames = stop_audio_capture(*capture);
  ASSERT_TRUE(frames) << frames.error();
  EXPECT_EQ(*frames, 48'480u);
  auto track = read_wav(dir / "mic.wav");
  ASSERT_TRUE(track) << track.error();
  ASSERT_EQ(track->frames(), 48'480u);
  for (int i = 0; i < 101; ++i) EXPECT_EQ(track->samples[size_t(i) * 480 + 17], i < 100 ? i + 1 : 500) << i;
}

// A capture opened before its take: the first sound is awaited, what came before the begin is not
// kept, and the file starts at the start tick given then.
TEST(CaptureLoop, OpenedBeforeTheTakeKeepsSoundFromItsBeginOn) {
  mirel_testing::TempDir dir;
  auto script = std::make_shared<Script>();
  auto capture = start_audio_capture_with(opener_for(script), AudioEndpoint::default_microphone(), dir / "mic.wav",
                                          std::nullopt, 1'000'000'000);
  ASSERT_TRUE(capture) << capture.error();
  EXPECT_FALSE(capture->wait_for_sound(std::chrono::milliseconds(50)));  // nothing delivered yet
  script->push({std::vector<int16_t>(480, 9), at_seconds(1.9)});
  EXPECT_TRUE(capture->wait_for_sound(std::chrono::seconds(5)));
  ASSERT_TRUE(script->wait_used_up());
  capture->begin_at(kStartTick);
  // Half of this packet lies before the start tick.
  script->push({std::vector<int16_t>(480, 5), at_seconds(2.0 - 240 / 48e3)});
  script->push({std::vector<int16_t>(480, 6), at_seconds(2.0 + 240 / 48e3)});
  ASSERT_TRUE(script->wait_used_up());
  ASSERT_EQ(stop_audio_capture(*capture).value(), 720u);
  auto track = read_wav(dir / "mic.wav");
  ASSERT_TRUE(track);
  std::vector<int16_t> expected(240, 5);
  expected.insert(expected.end(), 480, 6);
  EXPECT_EQ(track->samples, expected);
}

TEST(CaptureLoop, DrainsPendingPacketsAfterTheStopFlag) {
  mirel_testing::TempDir dir;
  auto script = std::make_shared<Script>();
  auto capture = start_audio_capture_with(opener_for(script), AudioEndpoint::system_audio(), dir / "system.wav",
                                          kStartTick, 1'000'000'000);
  ASSERT_TRUE(capture) << capture.error();
  // Stereo output from a mono scripted source: each frame doubled. Queued just before the stop.
  script->push({std::vector<int16_t>(100, 5), std::nullopt});
  auto frames = stop_audio_capture(*capture);
  ASSERT_TRUE(frames) << frames.error();
  EXPECT_EQ(*frames, 100u);
  auto track = read_wav(dir / "system.wav");
  ASSERT_TRUE(track);
  EXPECT_EQ(track->channels, 2);
  EXPECT_EQ(track->samples, std::vector<int16_t>(200, 5));
}

TEST(CaptureLoop, AStreamThatEndsKeepsWhatWasRecorded) {
  mirel_testing::TempDir dir;
  auto script = std::make_shared<Script>();
  script->push({std::vector<int16_t>(960, 3), std::nullopt});
  script->error_at_end = true;
  auto capture = start_audio_capture_with(opener_for(script), AudioEndpoint::by_id("x"), dir / "mic.wav", kStartTick,
                                          1'000'000'000);
  ASSERT_TRUE(capture) << capture.error();
  ASSERT_TRUE(script->wait_used_up());  // the stream ended on its own
  auto frames = stop_audio_capture(*capture);
  ASSERT_TRUE(frames) << frames.error();
  EXPECT_EQ(*frames, 960u);
  EXPECT_EQ(read_wav(dir / "mic.wav")->frames(), 960u);
}

// A disk that refuses the sound for a while (no file may grow past a limit) does not end the
// capture: the sound held meanwhile is written once the disk takes it again, what could not be
// held is silence at its place, the stop answers every frame, and the trouble is told.
TEST(CaptureLoop, ADiskThatRefusesSoundForAWhileCostsOnlyWhatCouldNotBeHeld) {
  mirel_testing::TempDir dir;
  auto script = std::make_shared<Script>();
  auto phase = [&](int packets, int16_t value) {
    {
      std::lock_guard hold(script->lock);
      script->asked_past_end = 0;
    }
    for (int i = 0; i < packets; ++i) script->push({std::vector<int16_t>(480, value), std::nullopt});
    ASSERT_TRUE(script->wait_used_up());
  };
  auto capture = start_audio_capture_with(opener_for(script), AudioEndpoint::default_microphone(), dir / "mic.wav",
                                          kStartTick, 1'000'000'000);
  ASSERT_TRUE(capture) << capture.error();
  phase(30, 1);  // 0.3 s, three flushes
  std::error_code ec;
  for (int i = 0; i < 500 && std::filesystem::file_size(dir / "mic.wav", ec) < kWavHeaderSize + 28'800; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  rlimit old_limit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit full = old_limit;
  full.rlim_cur = kWavHeaderSize + 28'800;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
  phase(5'000, 2);  // 50 s, more than can be held
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
  phase(20, 3);
  auto frames = stop_audio_capture(*capture);
  ASSERT_TRUE(frames) << frames.error();
  EXPECT_EQ(*frames, 5'050u * 480);
  const std::optional<std::string> trouble = capture->write_trouble();
  ASSERT_TRUE(trouble);
  EXPECT_TRUE(trouble->starts_with("audio write: File too large")) << *trouble;
  EXPECT_TRUE(trouble->ends_with(" s of sound not written")) << *trouble;
  auto track = read_wav(dir / "mic.wav");
  ASSERT_TRUE(track) << track.error();
  ASSERT_EQ(track->frames(), 5'050u * 480);
  EXPECT_EQ(track->samples[14'399], 1);
  EXPECT_EQ(track->samples[14'400], 0);  // given up
  EXPECT_EQ(track->samples[track->samples.size() - 9'601], 2);
  EXPECT_EQ(track->samples.back(), 3);
}

TEST(CaptureLoop, StartAndThreadFailures) {
  mirel_testing::TempDir dir;
  auto failing = [](const AudioEndpoint&) -> mirel_platform::Result<std::unique_ptr<AudioStream>> {
    return mirel_platform::fail_text("microphone unavailable (no such device)");
  };
  auto refused = start_audio_capture_with(failing, AudioEndpoint::default_microphone(), std::nullopt, 0, 1);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "microphone unavailable (no such device)");

  auto script = std::make_shared<Script>();
  auto unwritable =
      start_audio_capture_with(opener_for(script), AudioEndpoint::default_microphone(), dir / "gone" / "mic.wav", 0, 1);
  ASSERT_FALSE(unwritable);
  EXPECT_TRUE(unwritable.error().starts_with("audio file: ")) << unwritable.error();

  // No file: only the level is kept, and the result is 0 frames.
  auto level_only = std::make_shared<Script>();
  level_only->push({std::vector<int16_t>(10, 16384), at_seconds(99)});
  auto check =
      start_audio_capture_with(opener_for(level_only), AudioEndpoint::default_microphone(), std::nullopt, 0, 1);
  ASSERT_TRUE(check);
  ASSERT_TRUE(level_only->wait_used_up());
  EXPECT_FLOAT_EQ(check->read_level(), 0.5f);
  EXPECT_EQ(stop_audio_capture(*check).value(), 0u);

  auto broken = std::make_shared<Script>();
  broken->throw_at_end = true;
  auto panicking =
      start_audio_capture_with(opener_for(broken), AudioEndpoint::default_microphone(), std::nullopt, 0, 1);
  ASSERT_TRUE(panicking);
  auto result = stop_audio_capture(*panicking);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "audio thread panicked");
  EXPECT_EQ(stop_audio_capture(*panicking), result);  // a second stop answers the same
}

TEST(CaptureLoop, ADeviceThatNeverStartsIsLeftBehind) {
  auto slow = [](const AudioEndpoint&) -> mirel_platform::Result<std::unique_ptr<AudioStream>> {
    std::this_thread::sleep_for(std::chrono::milliseconds(5'500));
    return mirel_platform::fail_text("too late");
  };
  auto started = start_audio_capture_with(slow, AudioEndpoint::default_microphone(), std::nullopt, 0, 1);
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "audio device did not start");
}

TEST(Devices, DefaultFirstAndUnnamedDevicesCalledMicrophone) {
  std::vector<AudioInputDevice> devices = {{"a", "First", false}, {"b", "", false}, {"c", "Third", false}};
  auto ordered = order_audio_inputs(devices, std::string("b"));
  ASSERT_EQ(ordered.size(), 3u);
  EXPECT_EQ(ordered[0].id, "b");
  EXPECT_EQ(ordered[0].name, "Microphone");
  EXPECT_TRUE(ordered[0].is_default);
  EXPECT_EQ(ordered[1].id, "a");
  EXPECT_EQ(ordered[2].id, "c");
  for (const auto& d : order_audio_inputs(devices, std::nullopt)) EXPECT_FALSE(d.is_default);
  EXPECT_TRUE(order_audio_inputs({}, std::string("b")).empty());
}

}  // namespace
}  // namespace mirel_audio
