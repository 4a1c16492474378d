// The real executable killed with SIGKILL at awkward moments: in the first two seconds of a take and
// later, during a pause and during an export. The next start offers the take, and recovering it
// gives a take whose frames, sound and camera reach to within half a second of the kill, with its
// pauses cut; an export that was killed leaves no part file once the program has started again.
// Ten kills at random moments, each next start recovering the newest take.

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
  // The take's length: from the first stored frame to its last entry, or to the end of its sound when
  // that runs on more than a second past it.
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
  const double last_entry = loss.length;
  for (auto [name, into] : {std::pair{"mic.wav", &loss.mic}, std::pair{"system.wav", &loss.system}}) {
    auto track = mirel_audio::read_wav(take / name);
    if (!track) continue;
    *into = seconds(kill_tick - audio_start) - double(track->frames()) / track->sample_rate;
    // The sound counted by its file's size: a killed recorder's header may be behind what it wrote.
    const double bytes = double(fs::file_size(take / name)) - double(mirel_audio::kWavHeaderSize);
    const double sound = bytes / (double(track->sample_rate) * track->channels * 2);
    if (first && audio_start != 0 && seconds(audio_start - *first) + sound > last_entry + 1.0)
      loss.length = std::max(loss.length, seconds(audio_start - *first) + sound);
  }
  if (auto camera = mirel_camera::CameraTrack::open((take / "camera.mcam").string()); camera && camera->frame_count())
    loss.camera = seconds(kill_tick - start_tick_of(take / "camera.json")) - camera->index().back().time;
  return loss;
}

// What one start does after it has recovered the newest take, and when the test kills it.
enum class Round { early, later, paused, exporting, last };

Round round_kind(int round) {
  if (round < 4) return Round::early;
  if (round < 6) return Round::later;
  if (round < 8) return Round::paused;
  if (round < kKills) return Round::exporting;
  return Round::last;
}

// The part files of exports to `target`.
std::vector<fs::path> part_files(const fs::path& target) {
  std::vector<fs::path> parts;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(target.parent_path(), ec)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(target.filename().string() + ".") && name.ends_with(".part")) parts.push_back(entry.path());
  }
  return parts;
}

// A killed take and what the test knows of its pauses: when the page said the second pause had
// begun, none when the take was not paused.
struct KilledTake {
  Loss loss;
  int64_t first_tick = 0;
  std::optional<int64_t> paused_seen;
};

TEST(Crash, KilledAtAwkwardMomentsATakeComesBackToWithinHalfASecondWithItsPausesCut) {
  MIREL_REQUIRE_TEST_SERVICES();
  mirel_testing::TempDir home;
  e2e::Sound sound;
  e2e::MovingWindow window;
  const unsigned seed = std::random_device{}();
  std::printf("seed %u\n", seed);
  std::mt19937 random(seed);
  auto moment = [&](double from, double to) {
    return std::chrono::duration<double>(std::uniform_real_distribution<double>(from, to)(random));
  };
  const fs::path exports = home / "exports";
  fs::create_directories(exports);

  std::vector<KilledTake> killed;     // the takes the instances before left, the newest last
  std::optional<fs::path> left_part;  // by the export killed in the round before
  double worst = 0;
  for (int round = 0; round <= kKills; ++round) {
    SCOPED_TRACE(fmt::format("start {}", round));
    const Round kind = round_kind(round);
    const fs::path mp4 = exports / (kind == Round::last ? "recovered.mp4" : "killed.mp4");
    const char* next = kind == Round::early || kind == Round::later ? "record"
                       : kind == Round::paused                      ? "pause"
                       : kind == Round::exporting                   ? "export"
                                                                    : "";
    e2e::Instance app(home);
    e2e::launch_check(app, home,
                      {{"check-run", "crash"},
                       {"check-round", std::to_string(round)},
                       {"check-next", next},
                       {"check-mp4", mp4.string()}});

    const nlohmann::json found = e2e::page_event(app, fmt::format("crash://recovered-{}", round), 90s);
    ASSERT_TRUE(found.contains("offered"));
    if (left_part) {
      // The export killed before left its part file; this start has removed it.
      EXPECT_FALSE(fs::exists(*left_part)) << *left_part;
      EXPECT_FALSE(fs::exists(exports / "killed.mp4"));
      left_part.reset();
    }
    if (killed.empty()) {
      EXPECT_EQ(found["offered"], (nlohmann::json{{"ok", nullptr}})) << found;
    } else {
      // The newest take is offered with its length (to the end of its frames or its sound) and
      // recovered with every stored frame; once it is open the take before it is offered.
      const KilledTake& newest = killed.back();
      ASSERT_TRUE(found["offered"]["ok"].is_number()) << found;
      EXPECT_NEAR(found["offered"]["ok"].get<double>(), newest.loss.length, 0.001) << found;
      const nlohmann::json recovered = found["recovered"].value("ok", nlohmann::json());
      ASSERT_TRUE(recovered.is_object()) << found;
      EXPECT_NEAR(recovered["duration"].get<double>(), newest.loss.length, 0.001) << found;
      EXPECT_EQ(recovered["frames"], newest.loss.frames_stored) << found;
      EXPECT_EQ(found.value("thumbnails", nlohmann::json()), (nlohmann::json{{"ok", 3}})) << found;
      const nlohmann::json after = found.value("offered_after", nlohmann::json()).value("ok", nlohmann::json());
      if (killed.size() == 1) {
        EXPECT_EQ(after, nullptr) << found;
      } else {
        ASSERT_TRUE(after.is_number()) << found;
        EXPECT_NEAR(after.get<double>(), killed[killed.size() - 2].loss.length, 0.001) << found;
      }
      // A take killed in its second pause comes back with both pauses cut: half a second, then from
      // the second pause to its end.
      const nlohmann::json cuts = found["clip"]["ok"].value("cuts", nlohmann::json::array());
      if (!newest.paused_seen) {
        EXPECT_TRUE(cuts.empty()) << found;
      } else {
        ASSERT_EQ(cuts.size(), 2u) << found;
        EXPECT_NEAR(cuts[0]["end"].get<double>() - cuts[0]["start"].get<double>(), 0.5, 0.15) << found;
        // This process hears of the second pause some time after the page asked for it (0.33 s at
        // load 25); the resume before it lies half a second earlier still.
        const double second_pause = seconds(*newest.paused_seen - newest.first_tick);
        EXPECT_GT(cuts[1]["start"].get<double>(), second_pause - 0.45) << found;
        EXPECT_LE(cuts[1]["start"].get<double>(), second_pause) << found;
        EXPECT_NEAR(cuts[1]["end"].get<double>(), newest.loss.length, 0.001) << found;
      }
    }
    if (kind == Round::last) {
      // The last recovered take exports with its picture and its sound.
      const nlohmann::json exported = e2e::page_event(app, fmt::format("crash://exported-{}", round), 120s);
      ASSERT_TRUE(exported.contains("ok")) << exported;
      const std::string streams = capture(
          fmt::format("ffprobe -v error -show_entries stream=codec_type,duration -of csv=p=0 {} 2>&1", mp4.string()));
      EXPECT_NE(streams.find("video"), std::string::npos) << streams;
      EXPECT_NE(streams.find("audio"), std::string::npos) << streams;
      break;
    }

    if (kind == Round::exporting) {
      // Killed while the export writes its part file, which is the user's alone until it is done.
      (void)e2e::page_event(app, fmt::format("crash://exporting-{}", round), 30s);
      const auto until = std::chrono::steady_clock::now() + 30s;
      while (part_files(mp4).empty() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
      const std::vector<fs::path> parts = part_files(mp4);
      ASSERT_EQ(parts.size(), 1u) << app.log();
      EXPECT_EQ(mirel_testing::file_mode(parts[0]), 0600u);
      // The recovered take keeps under a second once its pauses are cut, and its export is quick:
      // the kill comes early in it.
      std::this_thread::sleep_for(moment(0.0, 0.1));
      ASSERT_EQ(::kill(app.pid(), SIGKILL), 0);
      ASSERT_EQ(app.wait_exit(10s), 128 + SIGKILL);
      ASSERT_TRUE(fs::exists(parts[0])) << "the export ended before the kill";
      left_part = parts[0];
      continue;
    }

    const nlohmann::json recording = e2e::page_event(app, fmt::format("crash://recording-{}", round), 60s);
    for (const auto& set : recording.value("settings", nlohmann::json::array())) EXPECT_TRUE(set.contains("ok")) << set;
    ASSERT_EQ(recording.value("started", nlohmann::json()), (nlohmann::json{{"ok", nullptr}}))
        << recording << app.log();
    const std::optional<fs::path> take = e2e::newest_take(e2e::recovery_folder(home));
    ASSERT_TRUE(take);
    std::optional<int64_t> paused_seen;
    if (kind == Round::paused) {
      const nlohmann::json paused = e2e::page_event(app, fmt::format("crash://paused-{}", round), 30s);
      paused_seen = mirel_platform::perf_counter::now_ticks();
      EXPECT_EQ(paused, nlohmann::json::array({{{"ok", nullptr}}, {{"ok", nullptr}}, {{"ok", nullptr}}})) << paused;
    }
    std::this_thread::sleep_for(kind == Round::early   ? moment(0.3, 2.0)
                                : kind == Round::later ? moment(3.0, 6.0)
                                                       : moment(0.2, 1.0));
    const int64_t kill_tick = mirel_platform::perf_counter::now_ticks();
    ASSERT_EQ(::kill(app.pid(), SIGKILL), 0);
    ASSERT_EQ(app.wait_exit(10s), 128 + SIGKILL);

    KilledTake& taken = killed.emplace_back(KilledTake{loss_of(*take, kill_tick), 0, paused_seen});
    if (auto store = tarno_lib::frame_store::FrameStore::open(*take); store && !(*store)->empty())
      taken.first_tick = (*store)->entries().front().timestamp;
    const Loss& loss = taken.loss;
    std::printf("kill %d: frames %.3f s, mic %.3f s, system %.3f s, camera %.3f s short of the kill\n", round,
                loss.frames, loss.mic, loss.system, loss.camera);
    EXPECT_LT(loss.worst(), kAllowedLoss);
    worst = std::max(worst, loss.worst());
  }
  std::printf("worst loss over %d kills: %.3f s\n", kKills, worst);
}

}  // namespace
