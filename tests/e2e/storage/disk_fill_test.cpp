// The real executable's take folder on a small disk of its own (a tmpfs under the test's folder, which
// only root may mount), made full or short of room part way through a take with a tone on the
// microphone and a moving window on the screen. The page hears at once that storing stopped; the
// take ends where its storing ended, finished or killed and recovered; the microphone's sound on the
// disk is kept and goes on once there is room again; and the summary tells every warning.

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cmath>
#include <cstring>

#include "media_probe.h"
#include "mirel_audio/wav.h"
#include "mirel_testing/services.h"
#include "storage_take.h"
#include "tarno_lib/frame_store/frame_store.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using nlohmann::json;

constexpr uint64_t kRoomy = 2300ull << 20;  // more than the 2 GiB a take needs at its start

// A tmpfs mounted on `folder` for the object's life; its size can change while it is in use.
class SmallDisk {
 public:
  explicit SmallDisk(const fs::path& folder) : m_folder(folder) {
    fs::create_directories(folder);
    m_mounted = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, fmt::format("size={},mode=0700", kRoomy).c_str()) == 0;
  }
  ~SmallDisk() {
    if (m_mounted) ::umount2(m_folder.c_str(), MNT_DETACH);
  }
  bool mounted() const { return m_mounted; }

  uint64_t used() const {
    struct statvfs s {};
    ::statvfs(m_folder.c_str(), &s);
    return uint64_t(s.f_blocks - s.f_bfree) * s.f_frsize;
  }
  // Room for `bytes` more than it holds now (0: full).
  bool leave_room(uint64_t bytes) const { return resize(used() + bytes); }
  bool resize(uint64_t bytes) const {
    return ::mount("tmpfs", m_folder.c_str(), "tmpfs", MS_REMOUNT, fmt::format("size={}", bytes).c_str()) == 0;
  }

 private:
  fs::path m_folder;
  bool m_mounted = false;
};

// The frames a take folder holds, once it has at least `entries` of them.
std::vector<tarno_lib::frame_store::FrameIndexEntry> wait_for_entries(const fs::path& take, size_t entries) {
  for (int i = 0; i < 600; ++i) {
    std::error_code ec;
    if (fs::file_size(take / "index.bin", ec) >= entries * tarno_lib::frame_store::kEntrySize) break;
    std::this_thread::sleep_for(50ms);
  }
  auto store = tarno_lib::frame_store::FrameStore::open(take);
  if (!store) return {};
  return (*store)->entries();
}

int64_t start_tick_of(const fs::path& take) {
  auto clock = json::parse(mirel_testing::read_file(take / "audio.json"), nullptr, false);
  return clock.is_object() ? clock.value("start_qpc", int64_t{0}) : 0;
}

double seconds(int64_t ticks) { return double(ticks) / 1e9; }

// The loudness of a stretch of a track, all its channels together.
double rms(const mirel_audio::PcmTrack& track, double from, double to) {
  const double per_second = double(track.sample_rate) * track.channels;
  const size_t begin = size_t(from * per_second), end = std::min(track.samples.size(), size_t(to * per_second));
  double sum = 0;
  for (size_t i = begin; i < end; ++i) sum += double(track.samples[i]) * track.samples[i];
  return end > begin ? std::sqrt(sum / double(end - begin)) : 0;
}

json launch(e2e::Instance& app, const mirel_testing::TempDir& home, const std::string& round, bool take,
            int after_warning) {
  e2e::launch_check(app, home,
                    {{"check-run", "fill"},
                     {"check-round", round},
                     {"check-take", take ? "yes" : "no"},
                     {"check-after-warning", std::to_string(after_warning)},
                     {"check-mp4", (home / "take.mp4").string()}});
  return e2e::page_event(app, "fill://recovered-" + round, 90s);
}

// Starts the check executable of `home` on a take and answers its folder once it holds three seconds
// of frames.
void start_take(e2e::Instance& app, const mirel_testing::TempDir& home, int after_warning, fs::path& take) {
  launch(app, home, "1", true, after_warning);
  const json recording = e2e::page_event(app, "fill://recording-1", 60s);
  ASSERT_EQ(recording.value("started", json()), (json{{"ok", nullptr}})) << recording << app.log();
  const std::optional<fs::path> newest = e2e::newest_take(e2e::recovery_folder(home));
  ASSERT_TRUE(newest);
  take = *newest;
  ASSERT_GE(wait_for_entries(take, 90).size(), 90u) << app.log();
}

// A home whose cache (where take folders go) is a small disk, a tone on the microphone and a window
// moving in the recorded region.
class DiskFill : public ::testing::Test {
 protected:
  void SetUp() override {
    MIREL_REQUIRE_TEST_SERVICES();
    if (!disk.mounted()) GTEST_SKIP() << "a tmpfs could not be mounted (it needs root)";
    sound.emplace();
    moving.emplace();
  }

  mirel_testing::TempDir home;
  SmallDisk disk{home / "cache"};
  std::optional<e2e::Sound> sound;
  std::optional<e2e::MovingWindow> moving;
};

// The disk fills three seconds into the take and has room again once the page has heard that
// storing stopped; the take is stopped three seconds after that.
TEST_F(DiskFill, AFullDiskEndsTheTakeWhereItsStoringEndedKeepsItsSoundAndTellsEveryWarning) {
  e2e::Instance app(home);
  fs::path take;
  ASSERT_NO_FATAL_FAILURE(start_take(app, home, 3, take));

  ASSERT_TRUE(disk.leave_room(0));
  const json warned = e2e::page_event(app, "fill://warned-1", 20s);
  ASSERT_TRUE(disk.resize(kRoomy));
  ASSERT_TRUE(warned.contains("warnings")) << app.log();
  EXPECT_TRUE(warned["warnings"][0].get<std::string>().starts_with("#disk-cut-short {")) << warned;

  const json finished = e2e::page_event(app, "fill://finished-1", 60s);
  const json summary = finished.value("summary", json()).value("ok", json());
  ASSERT_TRUE(summary.is_object()) << finished << app.log();
  const json warnings = summary.value("warnings", json::array());
  ASSERT_GE(warnings.size(), 1u) << summary;
  EXPECT_TRUE(warnings[0].get<std::string>().starts_with("#disk-cut-short {")) << summary;
  EXPECT_EQ(summary["warning"], warnings[0]) << summary;

  // The take ends with its last stored frame, not at the stop three seconds later.
  const auto entries = wait_for_entries(take, 0);
  ASSERT_FALSE(entries.empty());
  const double stored = seconds(entries.back().timestamp - start_tick_of(take));
  const double duration = summary["duration"].get<double>();
  EXPECT_NEAR(duration, stored, 0.01) << summary;
  EXPECT_EQ(summary["frames"], entries.size());
  EXPECT_LT(duration + 2.5, finished["elapsed_ms"].get<double>() / 1000) << finished;
  auto project = json::parse(mirel_testing::read_file(take / "project.json"), nullptr, false);
  ASSERT_TRUE(project.is_object());
  EXPECT_NEAR(project["source"]["duration"].get<double>(), duration, 1e-9);

  // The microphone's track is kept, with its sound from the start to the take's end.
  ASSERT_EQ(project.value("audio", json::array()).size(), 1u) << project.dump();
  EXPECT_EQ(project["audio"][0]["kind"], "mic");
  auto mic = mirel_audio::read_wav(take / "mic.wav");
  ASSERT_TRUE(mic) << mic.error();
  EXPECT_GE(double(mic->frames()) / mic->sample_rate, duration);
  EXPECT_GT(rms(*mic, 0.5, duration - 0.2), 1000);
  ASSERT_TRUE(finished["mp4"].contains("ok")) << finished;
  const json probed = tarno_lib::testing::probe(home / "take.mp4");
  const json* audio = tarno_lib::testing::stream_of(probed, "audio");
  ASSERT_TRUE(audio) << probed.dump();
  EXPECT_NEAR(std::stod(audio->value("duration", "0")), duration, 0.3);
  std::printf("take of %.2f s stopped after %.2f s; warnings: %s\n", duration,
              finished["elapsed_ms"].get<double>() / 1000, warnings.dump().c_str());
}

// Short of room (not full) three seconds in, the take is killed once its sound has run on well past
// its last stored frame: the next start offers and recovers it as long as its finish would have.
TEST_F(DiskFill, ATakeKilledAfterItsStoringStoppedIsOfferedAndRecoveredWithOneLength) {
  std::vector<tarno_lib::frame_store::FrameIndexEntry> entries;
  {
    e2e::Instance app(home);
    fs::path take;
    ASSERT_NO_FATAL_FAILURE(start_take(app, home, 0, take));
    ASSERT_TRUE(disk.leave_room(64ull << 20));
    const json warned = e2e::page_event(app, "fill://warned-1", 20s);
    ASSERT_TRUE(warned.contains("warnings")) << app.log();
    EXPECT_TRUE(warned["warnings"][0].get<std::string>().starts_with(R"(#disk-cut-short {"frames":)")) << warned;
    entries = wait_for_entries(take, 0);
    ASSERT_FALSE(entries.empty());
    // Killed once the microphone has gone on two and a half seconds past the last stored frame.
    const double stored = seconds(entries.back().timestamp - start_tick_of(take));
    const std::string header = mirel_testing::read_file(take / "mic.wav").substr(0, mirel_audio::kWavHeaderSize);
    ASSERT_EQ(header.size(), mirel_audio::kWavHeaderSize);
    uint32_t byte_rate = 0;
    std::memcpy(&byte_rate, header.data() + 28, 4);
    ASSERT_GT(byte_rate, 0u);
    for (int i = 0; i < 400; ++i) {
      std::error_code ec;
      const double sound_seconds = double(fs::file_size(take / "mic.wav", ec)) / byte_rate;
      if (sound_seconds > stored + 2.5) break;
      std::this_thread::sleep_for(25ms);
    }
    ASSERT_EQ(::kill(app.pid(), SIGKILL), 0);
    ASSERT_EQ(app.wait_exit(10s), 128 + SIGKILL);
  }
  e2e::Instance next(home);
  const json found = launch(next, home, "2", false, 0);
  ASSERT_TRUE(found["offered"]["ok"].is_number()) << found << next.log();
  const double offered = found["offered"]["ok"].get<double>();
  const json recovered = found.value("recovered", json()).value("ok", json());
  ASSERT_TRUE(recovered.is_object()) << found;
  EXPECT_EQ(recovered["duration"].get<double>(), offered);
  EXPECT_NEAR(offered, seconds(entries.back().timestamp - entries.front().timestamp), 0.01) << found;
  EXPECT_EQ(recovered["frames"], entries.size());
}

}  // namespace
