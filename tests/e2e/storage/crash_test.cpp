// The real executable killed with SIGKILL while it records: the next start offers the take, and
// recovering it gives a take whose frames, sound and camera reach to within half a second of the
// kill. Ten kills at random moments, each next start recovering the take of the one before.

#include <gtest/gtest.h>

#include <random>

#include "mirel_audio/wav.h"
#include "mirel_camera/camera_track.h"
#include "mirel_platform/perf_counter.h"
#include "mirel_testing/services.h"
#include "storage_take.h"
#include "tarno_lib/frame_store/frame_store.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using e2e::capture;

constexpr int kKills = 10;
constexpr double kAllowedLoss = 0.5;

double seconds(int64_t ticks) { return double(ticks) / double(mirel_platform::perf_counter::kFrequency); }

int64_t start_tick_of(const fs::path& clock_file) {
  auto clock = nlohmann::json::parse(mirel_testing::read_file(clock_file), nullptr, false);
  return clock.is_object() ? clock.value("start_qpc", int64_t{0}) : 0;
}

// How far short of the kill each stream of a killed take's folder ends, in seconds.
struct Loss {
  double frames = 1e9, mic = 1e9, system = 1e9, camera = 1e9;
  size_t frames_stored = 0;
  // The take's length: from the first stored frame to the end of its frames or of its sound, whichever
  // is later.
  double length = 0;
  double worst() const { return std::max({frames, mic, system, camera}); }
};

Loss loss_of(const fs::path& take, int64_t kill_tick) {
  Loss loss;
  std::optional<int64_t> first;
  if (auto store = tarno_lib::frame_store::FrameStore::open(take); store && !(*store)->empty()) {
    const auto& entries = (*store)->entries();
    loss.frames = seconds(kill_tick - entries.back().timestamp);
    loss.frames_stored = entries.size();
    first = entries.front().timestamp;
    loss.length = seconds(entries.back().timestamp - *first);
  }
  const int64_t audio_start = start_tick_of(take / "audio.json");
  for (auto [name, into] : {std::pair{"mic.wav", &loss.mic}, std::pair{"system.wav", &loss.system}}) {
    auto track = mirel_audio::read_wav(take / name);
    if (!track) continue;
    *into = seconds(kill_tick - audio_start) - double(track->frames()) / track->sample_rate;
    // The sound counted by its file's size: a killed recorder's header may be behind what it wrote.
    const double bytes = double(fs::file_size(take / name)) - double(mirel_audio::kWavHeaderSize);
    const double sound = bytes / (double(track->sample_rate) * track->channels * 2);
    if (first && audio_start != 0) loss.length = std::max(loss.length, seconds(audio_start - *first) + sound);
  }
  if (auto camera = mirel_camera::CameraTrack::open((take / "camera.mcam").string()); camera && camera->frame_count())
    loss.camera = seconds(kill_tick - start_tick_of(take / "camera.json")) - camera->index().back().time;
  return loss;
}

TEST(Crash, AKilledRecordingIsRecoveredToWithinHalfASecondOfTheKill) {
  MIREL_REQUIRE_TEST_SERVICES();
  mirel_testing::TempDir home;
  e2e::Sound sound;
  e2e::MovingWindow window;
  const unsigned seed = std::random_device{}();
  std::printf("seed %u\n", seed);
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> moment(3.0, 6.0);

  std::vector<Loss> killed;  // of the takes the instances before left, the newest last
  double worst = 0;
  for (int round = 0; round <= kKills; ++round) {
    SCOPED_TRACE(fmt::format("start {}", round));
    const bool last = round == kKills;
    const fs::path mp4 = home / "recovered.mp4";
    e2e::Instance app(home);
    e2e::launch_check(app, home,
                      {{"check-run", "crash"},
                       {"check-round", std::to_string(round)},
                       {"check-record", last ? "" : "yes"},
                       {"check-mp4", last ? mp4.string() : ""}});

    const nlohmann::json found = e2e::page_event(app, fmt::format("crash://recovered-{}", round), 90s);
    ASSERT_TRUE(found.contains("offered"));
    if (killed.empty()) {
      EXPECT_EQ(found["offered"], (nlohmann::json{{"ok", nullptr}})) << found;
    } else {
      // The newest take is offered with its length (to the end of its frames or its sound) and
      // recovered with every stored frame; once it is open the take before it is offered.
      const Loss& newest = killed.back();
      ASSERT_TRUE(found["offered"]["ok"].is_number()) << found;
      EXPECT_NEAR(found["offered"]["ok"].get<double>(), newest.length, 0.001) << found;
      const nlohmann::json recovered = found["recovered"].value("ok", nlohmann::json());
      ASSERT_TRUE(recovered.is_object()) << found;
      EXPECT_NEAR(recovered["duration"].get<double>(), newest.length, 0.001) << found;
      EXPECT_EQ(recovered["frames"], newest.frames_stored) << found;
      EXPECT_EQ(found.value("thumbnails", nlohmann::json()), (nlohmann::json{{"ok", 3}})) << found;
      const nlohmann::json after = found.value("offered_after", nlohmann::json()).value("ok", nlohmann::json());
      if (killed.size() == 1) {
        EXPECT_EQ(after, nullptr) << found;
      } else {
        ASSERT_TRUE(after.is_number()) << found;
        EXPECT_NEAR(after.get<double>(), killed[killed.size() - 2].length, 0.001) << found;
      }
    }
    if (last) {
      // The last recovered take exports with its picture and its sound.
      ASSERT_TRUE(found.value("mp4", nlohmann::json::object()).contains("ok")) << found;
      const std::string streams = capture(
          fmt::format("ffprobe -v error -show_entries stream=codec_type,duration -of csv=p=0 {} 2>&1", mp4.string()));
      EXPECT_NE(streams.find("video"), std::string::npos) << streams;
      EXPECT_NE(streams.find("audio"), std::string::npos) << streams;
      break;
    }

    const nlohmann::json recording = e2e::page_event(app, fmt::format("crash://recording-{}", round), 60s);
    for (const auto& set : recording.value("settings", nlohmann::json::array())) EXPECT_TRUE(set.contains("ok")) << set;
    ASSERT_EQ(recording.value("started", nlohmann::json()), (nlohmann::json{{"ok", nullptr}}))
        << recording << app.log();
    const std::optional<fs::path> take = e2e::newest_take(e2e::recovery_folder(home));
    ASSERT_TRUE(take);
    std::this_thread::sleep_for(std::chrono::duration<double>(moment(random)));
    const int64_t kill_tick = mirel_platform::perf_counter::now_ticks();
    ASSERT_EQ(::kill(app.pid(), SIGKILL), 0);
    ASSERT_EQ(app.wait_exit(10s), 128 + SIGKILL);

    const Loss& loss = killed.emplace_back(loss_of(*take, kill_tick));
    std::printf("kill %d: frames %.3f s, mic %.3f s, system %.3f s, camera %.3f s short of the kill\n", round,
                loss.frames, loss.mic, loss.system, loss.camera);
    EXPECT_LT(loss.worst(), kAllowedLoss);
    worst = std::max(worst, loss.worst());
  }
  std::printf("worst loss over %d kills: %.3f s\n", kKills, worst);
}

}  // namespace
