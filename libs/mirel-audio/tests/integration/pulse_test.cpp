// Capture and device listing against the test services' sound server: the null sink "sysaudio" is
// the default output, "vmic" the default microphone, fed by playing into the sink "micfeed".

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include "audio_stream.h"
#include "mirel_audio/audio_capture.h"
#include "mirel_audio/audio_devices.h"
#include "mirel_audio/wav.h"
#include "mirel_platform/log.h"
#include "mirel_platform/perf_counter.h"
#include "mirel_testing/busy_processors.h"
#include "mirel_testing/played_sound.h"
#include "mirel_testing/services.h"
#include "mirel_testing/support.h"

namespace mirel_audio {
namespace {

namespace pc = mirel_platform::perf_counter;

// Keeps the warnings that reach the log.
class WarningLog final : public mirel_platform::log::Subscriber {
 public:
  bool enabled(mirel_platform::log::Level level, std::string_view) const override {
    return level <= mirel_platform::log::Level::Warn;
  }
  mirel_platform::log::Level max_level() const override { return mirel_platform::log::Level::Warn; }
  void event(const mirel_platform::log::Event& e) override {
    std::lock_guard lock(m_mutex);
    m_lines.push_back(std::string(e.target) + ": " + e.message);
  }
  std::vector<std::string> lines() {
    std::lock_guard lock(m_mutex);
    return m_lines;
  }

 private:
  std::mutex m_mutex;
  std::vector<std::string> m_lines;
};

int run(const std::string& command) { return std::system(command.c_str()); }

std::string speech(const mirel_testing::TempDir& dir) {
  std::string path = (dir / "speech.wav").string();
  EXPECT_EQ(run("espeak-ng -w " + path + " 'testing one two three, the quick brown fox' 2>/dev/null"), 0);
  return path;
}

// A tone played in the background into the sink while the answer lives.
std::unique_ptr<mirel_testing::PlayedSound> play_tone_into(const std::string& sink, const mirel_testing::TempDir& dir,
                                                           double seconds) {
  std::string path = (dir / "tone.wav").string();
  EXPECT_EQ(run("sox -n -r 48000 -c 1 " + path + " synth " + std::to_string(seconds) + " sine 440 vol 0.5"), 0);
  return std::make_unique<mirel_testing::PlayedSound>(sink, path);
}

// Polls until `done` holds, for at most ten seconds.
template <class Done>
bool wait_until(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// True once a packet with sound in it has reached the capture (the level is looked at, not reset).
bool wait_for_sound(const AudioCapture& capture) {
  auto cell = capture.level_cell();
  return wait_until([&] { return cell->load() != 0; });
}

double peak_of(const PcmTrack& t) {
  int peak = 0;
  for (int16_t s : t.samples) peak = std::max(peak, std::abs(int{s}));
  return peak / 32768.0;
}

// Records the endpoint while a sound plays into the sink; answers the track.
PcmTrack record_while_playing(const AudioEndpoint& endpoint, const std::string& sink, const std::string& sound,
                              const mirel_testing::TempDir& dir, float* level) {
  auto path = dir / "take.wav";
  const int64_t start_tick = pc::now_ticks();
  auto capture = start_audio_capture(endpoint, path, start_tick, pc::frequency());
  EXPECT_TRUE(capture) << capture.error();
  if (!capture) return {};
  EXPECT_EQ(run("paplay --device=" + sink + " " + sound), 0);
  EXPECT_TRUE(wait_for_sound(*capture));
  *level = capture->read_level();
  const double elapsed = static_cast<double>(pc::now_ticks() - start_tick) / 1e9;
  auto frames = stop_audio_capture(*capture);
  EXPECT_TRUE(frames) << frames.error();
  // Frame 0 lies at the start tick, so the file spans the whole recording.
  if (frames) {
    EXPECT_NEAR(static_cast<double>(*frames) / 48'000.0, elapsed, 0.25);
  }
  auto track = read_wav(path);
  EXPECT_TRUE(track) << track.error();
  if (frames && track) {
    EXPECT_EQ(track->frames(), *frames);
  }
  return track ? *track : PcmTrack{};
}

TEST(PulseCapture, SystemAudioRecordsWhatPlaysOnTheDefaultOutput) {
  MIREL_REQUIRE_TEST_SERVICES();
  mirel_testing::TempDir dir;
  float level = 0;
  PcmTrack t = record_while_playing(AudioEndpoint::system_audio(), "sysaudio", speech(dir), dir, &level);
  EXPECT_EQ(t.sample_rate, 48'000u);
  EXPECT_EQ(t.channels, 2);
  EXPECT_GT(t.frames(), 48'000u);  // the phrase lasts over a second
  EXPECT_GT(peak_of(t), 0.05);
  EXPECT_GT(level, 0.05f);
}

TEST(PulseCapture, TheVirtualMicrophoneIsTheMicrophone) {
  MIREL_REQUIRE_TEST_SERVICES();
  mirel_testing::TempDir dir;
  std::string sound = speech(dir);
  for (const AudioEndpoint& endpoint : {AudioEndpoint::default_microphone(), AudioEndpoint::by_id("vmic")}) {
    float level = 0;
    PcmTrack t = record_while_playing(endpoint, "micfeed", sound, dir, &level);
    EXPECT_EQ(t.sample_rate, 48'000u);
    EXPECT_EQ(t.channels, 1);
    EXPECT_GT(peak_of(t), 0.05);
  }
  auto unknown = start_audio_capture(AudioEndpoint::by_id("sysaudio.monitor"), std::nullopt, 0, 1);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "microphone unavailable (no such device)");
}

// A null sink renders its first block with the latency it had before the stream asked for 10 ms,
// so the first packets can take up to 2 s to arrive.
TEST(PulseCapture, PacketStampsAreMonotonicAndCurrent) {
  MIREL_REQUIRE_TEST_SERVICES();
  auto stream = open_pulse_stream(AudioEndpoint::system_audio());
  ASSERT_TRUE(stream) << stream.error();
  int64_t opened = pc::now_ticks();
  std::vector<uint64_t> stamps;
  std::vector<uint64_t> read_at;
  while (pc::now_ticks() - opened < 3'000'000'000) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    while (true) {
      auto packet = (*stream)->next_packet();
      ASSERT_TRUE(packet) << packet.error();
      if (!*packet) break;
      if ((*packet)->position_hns) {
        stamps.push_back(*(*packet)->position_hns);
        read_at.push_back(static_cast<uint64_t>(pc::ticks_to_100ns(pc::now_ticks(), pc::frequency())));
      }
      (*stream)->release();
    }
  }
  (*stream)->stop();
  ASSERT_GT(stamps.size(), 10u);
  for (size_t i = 0; i < stamps.size(); ++i) {
    if (i > 0) {
      EXPECT_GE(stamps[i], stamps[i - 1]) << i;
    }
    // A packet began before it was read (give or take the 20 ms of jitter that the stamps smooth
    // out); once the stream runs, not long before.
    EXPECT_LE(stamps[i], read_at[i] + 200'000) << i;
    uint64_t age = read_at[i] - std::min(stamps[i], read_at[i]);
    EXPECT_LT(age, i < stamps.size() / 2 ? 25'000'000u : 2'000'000u) << i;
  }
}

TEST(PulseDevices, ListsTheMicrophonesWithTheirNames) {
  MIREL_REQUIRE_TEST_SERVICES();
  auto devices = list_audio_inputs();
  ASSERT_TRUE(devices) << devices.error();
  ASSERT_FALSE(devices->empty());
  EXPECT_EQ((*devices)[0].id, "vmic");
  EXPECT_EQ((*devices)[0].name, "Virtual Microphone");
  EXPECT_TRUE((*devices)[0].is_default);
  for (const auto& d : *devices) EXPECT_FALSE(d.id.ends_with(".monitor")) << d.id;
  EXPECT_TRUE(has_system_audio());
}

TEST(PulseCapture, ASourceThatDisappearsEndsTheCaptureAndKeepsTheRecording) {
  MIREL_REQUIRE_TEST_SERVICES();
  auto owned = std::make_unique<WarningLog>();
  WarningLog* warnings = owned.get();
  ASSERT_TRUE(mirel_platform::log::install(std::move(owned)));
  mirel_testing::TempDir dir;
  std::string tag = "tarno_gone_" + std::to_string(::getpid());
  std::string modules = (dir / "modules").string();
  ASSERT_EQ(run("pactl load-module module-null-sink sink_name=" + tag + " rate=48000 channels=1 > " + modules), 0);
  ASSERT_EQ(run("pactl load-module module-virtual-source source_name=" + tag + "_mic master=" + tag + ".monitor >> " +
                modules),
            0);
  std::string ids = mirel_testing::read_file(modules);
  std::string sink_module = ids.substr(0, ids.find('\n'));
  std::string source_module = ids.substr(ids.find('\n') + 1);
  source_module.erase(source_module.find_last_not_of("\n") + 1);

  const auto tone = play_tone_into(tag, dir, 5.0);
  auto path = dir / "mic.wav";
  auto capture = start_audio_capture(AudioEndpoint::by_id(tag + "_mic"), path, pc::now_ticks(), pc::frequency());
  ASSERT_TRUE(capture) << capture.error();
  EXPECT_TRUE(wait_for_sound(*capture));  // past the null sink's first block
  // Half a second of sound recorded before the source goes, so there is a recording to keep.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(run("pactl unload-module " + source_module), 0);
  EXPECT_TRUE(wait_until([&] { return !warnings->lines().empty(); }));
  auto frames = stop_audio_capture(*capture);
  run("pactl unload-module " + sink_module);
  ASSERT_TRUE(frames) << frames.error();
  EXPECT_GT(*frames, 48'000u / 4);
  auto track = read_wav(path);
  ASSERT_TRUE(track) << track.error();
  EXPECT_EQ(track->frames(), *frames);
  auto lines = warnings->lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("mirel_audio::capture::imp: audio capture ended: ")) << lines[0];
}

// Where a steady 440 Hz tone in the track breaks off, in seconds: a stretch of 25 ms (11 of its waves)
// whose strength or phase differs from the one before it, between its first and its last loud stretch.
std::vector<double> breaks_in_tone(const PcmTrack& t) {
  constexpr size_t kBlock = 1200;
  const double w = 2 * 3.14159265358979 * 440 / t.sample_rate;
  struct Piece {
    double level, phase;
  };
  std::vector<Piece> pieces;
  for (size_t at = 0; at + kBlock <= t.frames(); at += kBlock) {
    double i = 0, q = 0;
    for (size_t k = at; k < at + kBlock; ++k) {
      i += t.samples[k * t.channels] * std::cos(w * double(k));
      q += t.samples[k * t.channels] * std::sin(w * double(k));
    }
    pieces.push_back({2 * std::hypot(i, q) / kBlock, std::atan2(q, i)});
  }
  std::vector<double> breaks;
  size_t first = 0, last = pieces.size();
  while (first < last && pieces[first].level < 4000) ++first;
  while (last > first && pieces[last - 1].level < 4000) --last;
  for (size_t k = first + 1; k < last; ++k) {
    const double turn = std::remainder(pieces[k].phase - pieces[k - 1].phase, 2 * 3.14159265358979);
    if (pieces[k].level < 4000 || std::abs(turn) > 0.2) breaks.push_back(double(k * kBlock) / t.sample_rate);
  }
  return breaks;
}

// Stops this process twice for 0.8 s (3 s from now and 3 s later), as a computer too busy to give the
// recording any time does; the sound server goes on meanwhile.
pid_t starve_twice() {
  const pid_t recorder = ::getpid();
  const pid_t child = ::fork();
  if (child == 0) {
    for (int i = 0; i < 2; ++i) {
      ::usleep(3'000'000);
      ::kill(recorder, SIGSTOP);
      ::usleep(800'000);
      ::kill(recorder, SIGCONT);
    }
    ::_exit(0);
  }
  return child;
}

// A tone that plays on while the computer is busy reaches the file whole: no stretch of it missing, none
// doubled, none replaced by silence, and the file ends at the end of the recording. The recording is
// also left without any time for 0.8 s, twice: the server keeps what came meanwhile.
TEST(PulseCapture, AToneRecordedOnABusyComputerIsWholeAndEndsWithTheRecording) {
  MIREL_REQUIRE_TEST_SERVICES();
  mirel_testing::TempDir dir;
  // The sound server plays the tone itself, so no client of its own can fall behind under the load.
  const std::string modules = (dir / "modules").string();
  ASSERT_EQ(run("pactl load-module module-sine sink=micfeed frequency=440 > " + modules), 0);
  struct Unload {
    std::string id;
    ~Unload() { run("pactl unload-module " + id); }
  } unload{mirel_testing::read_file(modules)};
  unload.id.erase(unload.id.find_last_not_of("\n") + 1);
  auto path = dir / "mic.wav";
  auto capture = open_audio_capture(AudioEndpoint::default_microphone(), path, pc::frequency());
  ASSERT_TRUE(capture) << capture.error();
  ASSERT_TRUE(capture->wait_for_sound(std::chrono::seconds(5)));
  const int64_t start_tick = pc::now_ticks();
  capture->begin_at(start_tick);
  int64_t stop_tick = 0;
  {
    mirel_testing::BusyProcessors busy(mirel_testing::BusyProcessors::twice_the_processors());
    const pid_t starver = starve_twice();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    ::waitpid(starver, nullptr, 0);
    stop_tick = pc::now_ticks();
    capture->end_at(stop_tick);
  }
  auto frames = stop_audio_capture(*capture);
  ASSERT_TRUE(frames) << frames.error();
  auto track = read_wav(path);
  ASSERT_TRUE(track) << track.error();
  for (double at : breaks_in_tone(*track)) ADD_FAILURE() << "the tone breaks off at " << at << " s";
  EXPECT_EQ(track->frames(), uint64_t(std::llround(double(stop_tick - start_tick) / 1e9 * 48'000)));
}

}  // namespace
}  // namespace mirel_audio
