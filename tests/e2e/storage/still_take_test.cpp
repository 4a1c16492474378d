// Still and nearly still screens recorded by the real executable, with a tone on the microphone:
// a 9 s take of a still area and a 10 s take of a box that moves for 3 s and then stays, each once
// finished and once killed and recovered at the next start. Every take lasts as long as it was
// recorded, has an entry for every capture slot and all of its sound, and its export shows the
// box's last move at the time it happened.

#include <gtest/gtest.h>

#include <time.h>

#include <cmath>

#include "media_probe.h"
#include "mirel_audio/wav.h"
#include "mirel_platform/perf_counter.h"
#include "mirel_testing/services.h"
#include "storage_take.h"
#include "tarno_lib/frame_store/frame_store.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using nlohmann::json;

constexpr int64_t kTicksPerSecond = mirel_platform::perf_counter::kFrequency;
constexpr double kFps = 30;
constexpr double kSlot = 1 / kFps;

int64_t now_ticks() { return mirel_platform::perf_counter::now_ticks(); }
double seconds(int64_t ticks) { return double(ticks) / double(kTicksPerSecond); }

// The performance counter's reading at a wall-clock time of the page, in ticks.
int64_t ticks_at_wall_ms(double wall_ms) {
  timespec real{};
  ::clock_gettime(CLOCK_REALTIME, &real);
  const int64_t now = now_ticks();
  const double real_ms = double(real.tv_sec) * 1e3 + double(real.tv_nsec) / 1e6;
  return now + int64_t((wall_ms - real_ms) * 1e6);
}

// What the recorded region (200, 200, 640×360) shows: a still backdrop kept above the program's own
// windows (it is raised again as soon as one comes over it), and a box inside it that moves when asked.
class Scene {
 public:
  Scene()
      : m_backdrop(window(0, 200, 200, 640, 360, 0x305070)),
        m_box(window(m_backdrop, 60, 40, 160, 120, 0xE0A020)),
        m_keeper([this] { keep_on_top(); }) {}
  ~Scene() {
    m_stop = true;
    m_keeper.join();
    m_display.destroy(m_backdrop);
  }
  bool ok() const { return m_display.ok(); }

  // Moves the box every 5 ms for `seconds`; answers the tick at which the server had made its last move.
  int64_t move_for(double seconds) {
    const int64_t until = now_ticks() + int64_t(seconds * 1e9);
    int64_t moved = 0;
    for (int i = 1; now_ticks() < until; ++i) {
      std::this_thread::sleep_for(5ms);
      m_display.move(m_box, (i * 13) % 480, (i * 7) % 240);  // answered once made
      moved = now_ticks();
    }
    return moved;
  }

 private:
  // A window of the root (parent 0) is left alone by a window manager, so it is stacked as the test says.
  xcb_window_t window(xcb_window_t parent, int16_t x, int16_t y, uint16_t w, uint16_t h, uint32_t rgb) {
    xcb_connection_t* c = m_display.conn();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t id = xcb_generate_id(c);
    const uint32_t values[] = {rgb, parent ? 0u : 1u};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, id, parent ? parent : screen->root, x, y, w, h, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
                      values);
    xcb_map_window(c, id);
    m_display.sync();
    return id;
  }

  // A window the program maps or raises goes on top of it; a restack that changes nothing draws nothing.
  void keep_on_top() {
    mirel_capture::testing::TestDisplay display;
    const uint32_t above[] = {XCB_STACK_MODE_ABOVE};
    while (!m_stop) {
      xcb_configure_window(display.conn(), m_backdrop, XCB_CONFIG_WINDOW_STACK_MODE, above);
      display.sync();
      std::this_thread::sleep_for(2ms);
    }
  }

  mirel_capture::testing::TestDisplay m_display;
  xcb_window_t m_backdrop = 0, m_box = 0;
  std::atomic<bool> m_stop{false};
  std::thread m_keeper;
};

// What a take left in its folder.
struct Folder {
  std::vector<tarno_lib::frame_store::FrameIndexEntry> entries;
  int64_t start_tick = 0;   // of the take, from its sound's clock
  double sound = 0;         // seconds of sound from the start tick, by the file's size
  int64_t last_change = 0;  // the tick of the last entry whose picture differs from the one before
};

Folder read_folder(const fs::path& take) {
  Folder folder;
  auto store = tarno_lib::frame_store::FrameStore::open(take);
  EXPECT_TRUE(store && !(*store)->empty()) << take;
  if (!store || (*store)->empty()) return folder;
  folder.entries = (*store)->entries();
  std::shared_ptr<const tarno_lib::frame_store::DecodedFrame> before;
  for (size_t i = 0; i < folder.entries.size(); ++i) {
    auto frame = (*store)->frame_at(i);
    EXPECT_TRUE(frame) << i << ": " << frame.error();
    if (!frame) break;
    if (!before || (*frame)->pixels != before->pixels) folder.last_change = folder.entries[i].timestamp;
    before = *frame;
  }
  auto clock = json::parse(mirel_testing::read_file(take / "audio.json"), nullptr, false);
  folder.start_tick = clock.is_object() ? clock.value("start_qpc", int64_t{0}) : 0;
  auto mic = mirel_audio::read_wav(take / "mic.wav");
  EXPECT_TRUE(mic) << take;
  if (mic) {
    const double bytes = double(fs::file_size(take / "mic.wav")) - double(mirel_audio::kWavHeaderSize);
    folder.sound = bytes / (double(mic->sample_rate) * mic->channels * 2);
  }
  return folder;
}

// What a player gets from an export of a take.
struct Export {
  double video = 0, audio = 0;  // stream lengths
  size_t frames = 0;
  // The first output frame from which the picture no longer changes.
  size_t settled_from = 0;
  // The tone's strength in the sound's last second but a half.
  double tone_near_end = 0;
};

Export read_export(const fs::path& mp4) {
  Export out;
  const json probed = tarno_lib::testing::probe(mp4);
  const auto* video = tarno_lib::testing::stream_of(probed, "video");
  const auto* audio = tarno_lib::testing::stream_of(probed, "audio");
  EXPECT_TRUE(video && audio) << probed.dump();
  if (!video || !audio) return out;
  out.video = std::stod((*video)["duration"].get<std::string>());
  out.audio = std::stod((*audio)["duration"].get<std::string>());
  const std::string gray = tarno_lib::testing::decoded_video(mp4, "gray");
  const size_t size = 320 * 180;
  out.frames = gray.size() / size;
  // A move of the box changes a thousand pixels or so by far more than the encoder's noise.
  for (size_t k = 1; k < out.frames; ++k) {
    size_t changed = 0;
    for (size_t p = 0; p < size; ++p)
      changed += std::abs(int(uint8_t(gray[k * size + p])) - int(uint8_t(gray[(k - 1) * size + p]))) > 40;
    if (changed > 100) out.settled_from = k;
  }
  const auto samples = tarno_lib::testing::decoded_audio(mp4);
  out.tone_near_end = tarno_lib::testing::tone_level(samples, 440, out.audio - 1.0, out.audio - 0.5);
  return out;
}

// A take of `length` seconds from `start_tick`, recorded for `recorded` seconds (stopped up to
// `stop_trip` later than that, the way of the stop into the program): every slot has its entry, its
// sound reaches its end (but for `sound_lost` seconds) and its export lasts as long, with the sound to
// its end, and settles in the output frame of the take's last change.
void expect_whole_take(const Folder& folder, int64_t start_tick, double length, double recorded, double stop_trip,
                       const Export& mp4, double sound_lost) {
  const double sound = seconds(folder.start_tick - start_tick) + folder.sound;
  const double change = seconds(folder.last_change - start_tick);
  std::printf(
      "length %.3f s, recorded %.3f s, %zu entries from %.3f s, sound %.3f s, export %.3f s with %.3f s of "
      "sound, settled from output frame %zu, last change at %.3f s\n",
      length, recorded, folder.entries.size(), seconds(folder.entries.front().timestamp - start_tick), sound, mp4.video,
      mp4.audio, mp4.settled_from, change);
  EXPECT_GE(length, recorded - kSlot);
  EXPECT_LE(length, recorded + stop_trip + kSlot);
  // An entry for every slot from the first picture to the end.
  EXPECT_LT(seconds(folder.entries.front().timestamp - start_tick), 0.3);
  EXPECT_GT(seconds(folder.entries.back().timestamp - start_tick), length - kSlot);
  int64_t widest = 0;
  for (size_t i = 1; i < folder.entries.size(); ++i)
    widest = std::max(widest, folder.entries[i].timestamp - folder.entries[i - 1].timestamp);
  EXPECT_LE(seconds(widest), 1.5 * kSlot);
  EXPECT_GE(sound, length - sound_lost);
  EXPECT_LE(sound, length + 0.5);
  EXPECT_NEAR(mp4.video, length, kSlot);
  EXPECT_NEAR(mp4.audio, mp4.video, 0.05);
  EXPECT_EQ(double(mp4.frames), std::ceil(length * kFps));
  EXPECT_GT(mp4.tone_near_end, 1000) << mp4.tone_near_end;
  // A screen that never changed shows its first picture from the start: nothing settles.
  const bool never_changed = folder.last_change == folder.entries.front().timestamp;
  EXPECT_NEAR(double(mp4.settled_from), never_changed ? 0 : change * kFps, 1.0) << "last change at " << change << " s";
}

// The box's last move is in the picture of the slot after it: a slot later at most. That picture is
// stamped at the middle of the moves it gathers since the read before it, so up to a slot before the
// last of them.
void expect_seen_at_next_slot(int64_t change, int64_t move) {
  EXPECT_GT(seconds(change - move), -kSlot);
  EXPECT_LT(seconds(change - move), 2 * kSlot);
}

json wait_event(const e2e::Instance& app, const std::string& name) {
  return e2e::page_event(app, "still://" + name, 90s);
}

TEST(StillTake, StillScreensLastAsLongAsTheyWereRecordedFinishedOrKilled) {
  MIREL_REQUIRE_TEST_SERVICES();
  mirel_testing::TempDir home;
  e2e::Sound sound;
  Scene scene;
  ASSERT_TRUE(scene.ok());
  auto launch = [&](e2e::Instance& app, int round, const json& takes) {
    e2e::launch_check(app, home,
                      {{"check-run", "still"},
                       {"check-round", std::to_string(round)},
                       {"check-dir", home.path().string()},
                       {"check-takes", takes.dump()}});
  };
  // The folder of the take `name` once it records.
  auto started = [&](e2e::Instance& app, const std::string& name) {
    const json recording = wait_event(app, "recording-" + name);
    EXPECT_EQ(recording.value("started", json()), (json{{"ok", nullptr}})) << recording << app.log();
    const std::optional<fs::path> take = e2e::newest_take(e2e::recovery_folder(home));
    EXPECT_TRUE(take);
    return take.value_or(fs::path());
  };
  auto start_tick_of = [](const fs::path& take) {
    auto clock = json::parse(mirel_testing::read_file(take / "audio.json"), nullptr, false);
    return clock.is_object() ? clock.value("start_qpc", int64_t{0}) : 0;
  };
  auto finished = [&](e2e::Instance& app, const std::string& name, const fs::path& take,
                      std::optional<int64_t> last_move) {
    SCOPED_TRACE(name);
    const json done = wait_event(app, "finished-" + name);
    const Folder folder = read_folder(take);
    ASSERT_TRUE(done["summary"].contains("ok")) << done << app.log();
    const json summary = done["summary"]["ok"];
    EXPECT_EQ(summary["frames"], folder.entries.size());
    ASSERT_TRUE(done["mp4"].contains("ok")) << done;
    const double recorded = seconds(ticks_at_wall_ms(done["stop_wall_ms"].get<double>()) - folder.start_tick);
    // The page's clock says when it asked for the stop; the program stops when the request arrives,
    // which on a busy machine may take a few tenths of a second.
    expect_whole_take(folder, folder.start_tick, summary["duration"].get<double>(), recorded, 0.5,
                      read_export(home / (name + ".mp4")), kSlot);
    if (last_move) expect_seen_at_next_slot(folder.last_change, *last_move);
  };
  // Kills the instance at the tick `at` (or now, when that has passed); answers what its take left and
  // the kill's tick.
  auto killed = [&](e2e::Instance& app, const fs::path& take, int64_t at) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds(at - now_ticks())));
    const int64_t kill_tick = now_ticks();
    EXPECT_EQ(::kill(app.pid(), SIGKILL), 0);
    EXPECT_EQ(app.wait_exit(10s), 128 + SIGKILL);
    return std::pair{read_folder(take), kill_tick};
  };
  auto recovered = [&](const json& found, int round, const Folder& folder, int64_t kill_tick,
                       std::optional<int64_t> last_move) {
    SCOPED_TRACE(fmt::format("recovered at start {}", round));
    ASSERT_TRUE(found["offered"]["ok"].is_number()) << found;
    ASSERT_TRUE(found["recovered"].contains("ok")) << found;
    const json summary = found["recovered"]["ok"];
    EXPECT_NEAR(found["offered"]["ok"].get<double>(), summary["duration"].get<double>(), 1e-3);
    EXPECT_EQ(summary["frames"], folder.entries.size());
    ASSERT_TRUE(found["mp4"].contains("ok")) << found;
    // The recovered take starts at its first frame; a kill may cost the sound what was not yet written.
    const int64_t first = folder.entries.front().timestamp;
    expect_whole_take(folder, first, summary["duration"].get<double>(), seconds(kill_tick - first), 0,
                      read_export(home / fmt::format("recovered-{}.mp4", round)), 0.6);
    if (last_move) expect_seen_at_next_slot(folder.last_change, *last_move);
  };

  // First start: the moving box and the still area finished, then the still area killed.
  Folder still_killed;
  int64_t still_kill_tick = 0;
  {
    e2e::Instance app(home);
    launch(
        app, 0,
        json::array(
            {{{"name", "moving"}, {"seconds", 10}}, {{"name", "still"}, {"seconds", 9}}, {{"name", "killed-still"}}}));
    EXPECT_EQ(wait_event(app, "recovered-0")["offered"], (json{{"ok", nullptr}}));
    const fs::path moving = started(app, "moving");
    const int64_t last_move = scene.move_for(3.0);
    finished(app, "moving", moving, last_move);
    finished(app, "still", started(app, "still"), std::nullopt);
    const fs::path take = started(app, "killed-still");
    std::tie(still_killed, still_kill_tick) = killed(app, take, start_tick_of(take) + 9 * kTicksPerSecond);
  }
  // Second start: the killed still area is recovered (and looked at once the next take is over); the
  // moving box is recorded and killed 7 s after its last move.
  Folder moving_killed;
  int64_t moving_kill_tick = 0;
  int64_t moving_last_move = 0;
  {
    e2e::Instance app(home);
    launch(app, 1, json::array({{{"name", "killed-moving"}}}));
    const json found = wait_event(app, "recovered-1");
    const fs::path take = started(app, "killed-moving");
    moving_last_move = scene.move_for(3.0);
    std::tie(moving_killed, moving_kill_tick) = killed(app, take, moving_last_move + 7 * kTicksPerSecond);
    recovered(found, 1, still_killed, still_kill_tick, std::nullopt);
  }
  // Third start: the killed moving box is recovered.
  {
    e2e::Instance app(home);
    launch(app, 2, json::array());
    recovered(wait_event(app, "recovered-2"), 2, moving_killed, moving_kill_tick, moving_last_move);
  }
}

}  // namespace
