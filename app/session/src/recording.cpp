#include "tarno_lib/session/recording.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>

#include <nlohmann/json.hpp>

#include "mirel_audio/audio_capture.h"
#include "mirel_camera/camera_capture.h"
#include "mirel_capture/screen_capture.h"
#include "mirel_input/input_recorder.h"
#include "mirel_platform/atomic_file.h"
#include "mirel_platform/log.h"
#include "mirel_platform/perf_counter.h"
#include "mirel_platform/thread.h"
#include "mirel_platform/try.h"
#include "mirel_preview/server.h"
#include "mirel_project/project_file.h"
#include "tarno_lib/audio/take_audio.h"
#include "tarno_lib/camera/camera.h"
#include "tarno_lib/dnd/dnd.h"
#include "tarno_lib/engine/camera_preview.h"
#include "tarno_lib/engine/devices.h"
#include "tarno_lib/live_preview/live_preview.h"
#include "tarno_lib/session/key_poll.h"
#include "tarno_lib/session/recovery.h"
#include "tarno_lib/session/warnings.h"
#include "tarno_lib/session/writer_thread.h"
#include "tarno_lib/windows/capture_exclusion.h"

namespace tarno_lib::session {

namespace fs = std::filesystem;
using mirel_platform::fail;
using mirel_platform::fail_text;
using mirel_platform::fail_with;
using mirel_platform::Result;
using mirel_platform::Status;
using mirel_project::AudioSource;

namespace {

constexpr const char* kLogTarget = "tarno_lib::session";
constexpr const char* kAudioTarget = "tarno_lib::audio";
constexpr const char* kCameraTarget = "tarno_lib::camera";
// The longest the start of a take waits for its sound sources to deliver.
constexpr auto kSoundWarmUp = std::chrono::seconds(3);

const char* display_name(AudioSource source) { return source == AudioSource::mic ? "Mic" : "System"; }

// The files of a take folder are for this user only.
Status write_private_file(const fs::path& path, std::string_view bytes, std::string_view temp_extension) {
  return mirel_platform::write_file_atomic(path, bytes, temp_extension);
}

// {"freq":F,"start_qpc":S}, in that order.
std::string clock_json(int64_t frequency, int64_t start_tick) {
  return fmt::format(R"({{"freq":{},"start_qpc":{}}})", frequency, start_tick);
}

}  // namespace

// Everything a running take holds, stopped by the finish.
struct RecordingSession final : RecordingSessionBase {
  std::unique_ptr<ScreenFeed> screen;
  std::unique_ptr<InputFeed> input;
  std::optional<mirel_camera::CameraCapture> camera;
  std::vector<std::pair<AudioSource, mirel_audio::AudioCapture>> audio;
  std::vector<std::string> audio_errors;
  std::optional<std::string> disk_warning;
  std::optional<std::string> camera_warning;
  std::optional<std::string> input_warning;
  std::vector<PauseInterval> pauses;
  fs::path take_dir;
  int64_t start_tick = 0;
  CaptureGeometry geometry;
  bool window_target = false;
  bool leaves_own_windows_out = false;
  bool capture_cursor = true;
  bool smooth_cursor = false;
  std::function<mirel_project::FrameStyle(const std::string&, const mirel_project::Background&)> frame_look;
  std::function<void()> restore_dnd;
  std::function<int64_t()> now_ticks;

  std::optional<live_preview::LivePreview> pump;
  std::shared_ptr<std::atomic<bool>> writer_stop = std::make_shared<std::atomic<bool>>(false);
  std::optional<WriterThread> writer;
  std::shared_ptr<std::atomic<bool>> marker_stop = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<MarkerPressList> markers = std::make_shared<MarkerPressList>();
  mirel_platform::Thread marker_thread;

  // Stops what runs, in the finish's order, without building a take (a failed start or finish).
  void abandon() {
    writer_stop->store(true);
    if (pump) pump->stop_and_join();
    if (screen) (void)screen->stop();
    if (input) (void)input->stop();
    for (auto& [source, capture] : audio) (void)mirel_audio::stop_audio_capture(capture);
    audio.clear();
    if (camera) (void)mirel_camera::stop_camera(*camera);
    camera.reset();
    if (writer) (void)writer->join();
    writer.reset();
    stop_markers();
  }

  std::vector<MarkerPress> stop_markers() {
    marker_stop->store(true);
    if (marker_thread.joinable()) marker_thread.join();
    std::lock_guard lock(markers->mutex);
    return markers->presses;
  }
};

namespace {

// The system's screen capture behind the take's interface.
class SystemScreenFeed final : public ScreenFeed {
 public:
  explicit SystemScreenFeed(mirel_capture::ScreenCapture capture) : m_capture(std::move(capture)) {}
  mirel_capture::FrameReceiver take_frames() override { return std::move(m_capture.frames); }
  bool graphics_capture() const override { return m_capture.graphics_capture(); }
  // The display path leaves them out wherever the server can: it does not start where it could and fails.
  bool leaves_own_windows_out() const override {
    return !m_capture.graphics_capture() && capture_exclusion_hides_from_display_capture();
  }
  uint64_t dropped() const override { return m_capture.dropped(); }
  Status stop() override {
    TRY(mirel_capture::stop_screen_capture(m_capture));
    return {};
  }

 private:
  mirel_capture::ScreenCapture m_capture;
};

class SystemInputFeed final : public InputFeed {
 public:
  explicit SystemInputFeed(mirel_input::InputRecorder recorder) : m_recorder(std::move(recorder)) {}
  std::vector<mirel_input::RawInputEvent> drain() override { return m_recorder.drain(); }
  Status stop() override {
    TRY(mirel_input::stop_input_recorder(m_recorder));
    return {};
  }

 private:
  mirel_input::InputRecorder m_recorder;
};

// The camera of the take: the running preview's when it films the chosen device, else a fresh start.
// Runs under camera_lock.
Result<mirel_camera::CameraCapture> take_or_start_camera(EngineCore& core, const CameraSettings& settings) {
  std::shared_ptr<CameraPreview> preview = engine::take_camera_preview(core);
  if (preview && engine::same_camera_device(preview->device, settings.device)) {
    return std::move(preview->capture);
  }
  if (preview) (void)mirel_camera::stop_camera(preview->capture);
  preview.reset();
  if (!core.devices.camera) return fail_text("camera unavailable");
  return mirel_camera::start_camera(core.devices.camera, settings.device);
}

void start_camera_step(EngineCore& core, RecordingSession& session) {
  const CameraSettings settings = core.camera.get();
  std::lock_guard camera_lock(core.camera_lock);
  if (!settings.on) {
    if (std::shared_ptr<CameraPreview> preview = engine::take_camera_preview(core)) {
      (void)mirel_camera::stop_camera(preview->capture);
    }
    return;
  }
  Result<mirel_camera::CameraCapture> camera = take_or_start_camera(core, settings);
  Status track = camera ? mirel_camera::begin_camera_track(*camera, (session.take_dir / "camera.mcam").string(),
                                                           session.start_tick, core.qpc_freq)
                        : Status(std::unexpected(camera.error()));
  if (!track) {
    if (camera) (void)mirel_camera::stop_camera(*camera);
    MLOG_WARN(kCameraTarget, "camera not recorded: {}", track.error());
    session.camera_warning = camera_failed_warning(track.error());
    return;
  }
  session.camera = std::move(*camera);
  (void)write_private_file(session.take_dir / "camera.json", clock_json(core.qpc_freq, session.start_tick), "json.tmp");
}

// The take's sound sources open before its first tick, and the take begins once each has
// delivered sound (or the wait is over): a sound server gives a new stream its first sound only a
// moment after it connects, and what played before that cannot be had, so sound opened after the
// screen would start late in every take.
void open_audio_step(EngineCore& core, RecordingSession& session) {
  const AudioSettings settings = core.audio.get();
  std::vector<std::pair<AudioSource, mirel_audio::AudioEndpoint>> sources;
  if (settings.mic) {
    sources.emplace_back(AudioSource::mic, settings.mic_device ? mirel_audio::AudioEndpoint::by_id(*settings.mic_device)
                                                               : mirel_audio::AudioEndpoint::default_microphone());
  }
  if (settings.system) sources.emplace_back(AudioSource::system, mirel_audio::AudioEndpoint::system_audio());
  for (auto& [source, endpoint] : sources) {
    const fs::path wav = session.take_dir / mirel_project::audio_recording_file_name(source);
    auto capture = mirel_audio::open_audio_capture(endpoint, wav, core.qpc_freq);
    if (!capture) {
      MLOG_WARN(kAudioTarget, "{} audio not recorded: {}", display_name(source), capture.error());
      session.audio_errors.push_back(capture.error());
      continue;
    }
    session.audio_levels.push_back({source, capture->level_cell()});
    session.audio.emplace_back(source, std::move(*capture));
  }
  const auto until = std::chrono::steady_clock::now() + kSoundWarmUp;
  for (auto& [source, capture] : session.audio) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (!capture.wait_for_sound(std::max(left, std::chrono::milliseconds(0))))
      MLOG_WARN(kAudioTarget, "{} audio: no sound yet when the take began", display_name(source));
  }
}

void begin_audio_step(EngineCore& core, RecordingSession& session) {
  for (auto& [source, capture] : session.audio) capture.begin_at(session.start_tick);
  if (!session.audio.empty()) {
    (void)write_private_file(session.take_dir / "audio.json", clock_json(core.qpc_freq, session.start_tick),
                             "json.tmp");
  }
}

ProjectDefaults project_defaults(const TakeDefaults& defaults, const RecordingSources& sources) {
  const mirel_project::FrameStyle initial = initial_frame_style();
  return {.show_clicks = defaults.clicks,
          .show_keys = defaults.keys,
          .frame = sources.frame_look ? sources.frame_look(defaults.frame, initial.background) : initial,
          .denoise = defaults.denoise};
}

// The start after the recording lock is taken and no take runs; the session is filled as it goes so
// a failure can stop what was started.
Status start_locked(EngineCore& core, const RecordingSources& sources, RecordingSession& session) {
  const std::optional<CaptureRegion> region = core.region.get();
  const std::optional<WindowTarget> window = core.window.get();
  const std::optional<MonitorTarget> monitor = core.monitor.get();
  const CapturePlan plan = TRY(plan_capture(region, window, monitor));
  session.geometry = plan.geometry;
  session.window_target = plan.window;
  const double zoom_amount = core.zoom_amount.get();

  Result<fs::path> recovery = sources.recovery_dir();
  if (!recovery) return fail_with("recovery dir: ", recovery.error());
  ::mkdir(recovery->c_str(), 0700);
  const DiskCheck disk = check_disk(plan.size, sources.free_disk_space(*recovery));
  if (disk.refusal) {
    MLOG_ERROR(kLogTarget, "refusing to start recording: {}", *disk.refusal);
    return fail_text(*disk.refusal);
  }
  session.disk_warning = disk.warning;

  session.take_dir = new_take_folder(*recovery, sources.now_ms(), core.take_dir.get());
  core.take.install(std::nullopt);
  Result<frame_store::FrameStoreWriter> store = frame_store::create(session.take_dir);
  if (!store) {
    MLOG_ERROR(kLogTarget, "could not open frame store for recording: {}", store.error());
    return std::unexpected(store.error());
  }
  core.take_dir.set(session.take_dir);

  session.capture_cursor = core.capture_cursor.load();
  session.smooth_cursor = core.smooth_cursor.load();
  session.frame_look = sources.frame_look;
  const mirel_project::Project first =
      first_project(session.geometry, project_defaults(core.take_defaults.get(), sources), session.capture_cursor,
                    session.smooth_cursor);
  if (Status written =
          write_private_file(session.take_dir / "project.json", mirel_project::save_project(first), "json.tmp");
      !written) {
    MLOG_WARN(kLogTarget, "could not write the first project.json: {}", written.error());
  }

  // The take's sources open while those that ran ahead of it still run, so that they deliver at once;
  // then those stop, and a level check of the microphone never runs through the take.
  open_audio_step(core, session);
  engine::end_take_sound(core);
  core.mic_check.exchange(nullptr);
  session.start_tick = sources.now_ticks();
  begin_audio_step(core, session);
  const uint32_t fps = core.fps.load();
  session.screen = TRY(sources.start_screen(ScreenRequest{plan.crop, plan.target, fps, session.capture_cursor}));
  session.leaves_own_windows_out = session.screen->leaves_own_windows_out();

  if (auto input = sources.start_input()) {
    session.input = std::move(*input);
  } else {
    MLOG_WARN(kLogTarget, "{}", input.error());
    session.input_warning = input_not_recorded_warning(input.error());
  }

  live_preview::PreviewChannel channel = live_preview::PreviewChannel::make();
  if (sources.key_threads && core.preview.server) {
    live_preview::LivePreviewInputs pump{.copies = channel.receiver,
                                         .origin = {session.geometry.origin_x, session.geometry.origin_y},
                                         .zoom_amount = zoom_amount,
                                         .draw_dot = !session.capture_cursor,
                                         .slot = core.preview.server->slot(),
                                         .stop = std::make_shared<std::atomic<bool>>(false),
                                         .frequency = core.qpc_freq};
    if (const auto& r = session.geometry.region) {
      pump.region = live_preview::CaptureRegion{uint32_t(std::max(r->x, 0)), uint32_t(std::max(r->y, 0)),
                                                uint32_t(std::max(r->w, 0)), uint32_t(std::max(r->h, 0))};
    }
    session.pump = TRY(live_preview::LivePreview::start(std::move(pump)));
  }

  start_camera_step(core, session);

  auto frames = std::make_shared<mirel_capture::FrameReceiver>(session.screen->take_frames());
  WriterThreadInputs writer{
      .receive =
          [frames](std::chrono::milliseconds timeout) {
            Result<mirel_capture::CapturedFrame> frame = frames->recv_timeout(timeout.count());
            if (frame) return Received{Received::Status::frame, std::move(*frame)};
            return Received{frames->is_closed() ? Received::Status::closed : Received::Status::timeout, {}};
          },
      .send_preview = [sender = channel.sender](PreviewCopy copy) { sender.offer(std::move(copy)); },
      .writer = std::move(*store),
      .take_dir = session.take_dir,
      .stop = session.writer_stop,
      .free_disk_space = sources.free_disk_space,
      .slot_ticks = fps > 0 ? core.qpc_freq / fps : 0,
      .on_cut = sources.on_warning};
  session.writer = TRY(WriterThread::start(std::move(writer)));

  if (sources.key_threads) {
    session.marker_thread = TRY(mirel_platform::spawn_thread(
        "zoom-key", [stop = session.marker_stop, list = session.markers] { marker_hotkey_thread(*stop, *list); }));
  }
  session.restore_dnd = sources.restore_dnd;
  session.now_ticks = sources.now_ticks;
  return {};
}

}  // namespace

Result<CapturePlan> plan_capture(const std::optional<CaptureRegion>& region, const std::optional<WindowTarget>& window,
                                 const std::optional<MonitorTarget>& monitor) {
  CapturePlan plan;
  if (window) {
    plan.window = true;
    plan.target = mirel_capture::WindowHandle{int64_t(window->hwnd)};
    plan.geometry.origin_x = window->x;
    plan.geometry.origin_y = window->y;
    plan.size = CaptureSize{window->w, window->h};
  } else if (monitor) {
    plan.target = mirel_capture::NamedDisplay{monitor->name};
    plan.geometry.origin_x = monitor->x;
    plan.geometry.origin_y = monitor->y;
    plan.size = CaptureSize{monitor->w, monitor->h};
  } else {
    plan.target = mirel_capture::PrimaryDisplay{};
  }
  if (!region) return plan;

  // The region on the screen: relative to the chosen display (the primary one at 0, 0).
  const int64_t display_x = monitor ? monitor->x : 0;
  const int64_t display_y = monitor ? monitor->y : 0;
  int64_t left = display_x + region->x;
  int64_t top = display_y + region->y;
  int64_t right = left + region->w;
  int64_t bottom = top + region->h;
  if (window) {
    left = std::max<int64_t>(left, window->x);
    top = std::max<int64_t>(top, window->y);
    right = std::min<int64_t>(right, int64_t(window->x) + window->w);
    bottom = std::min<int64_t>(bottom, int64_t(window->y) + window->h);
    if (right <= left || bottom <= top) {
      return fail("capture region {}×{} at ({}, {}) lies outside the chosen window", region->w, region->h, region->x,
                  region->y);
    }
  }
  const auto crop = TRY(mirel_capture::capture_region(left - plan.geometry.origin_x, top - plan.geometry.origin_y,
                                                      right - left, bottom - top));
  plan.crop = crop;
  plan.geometry.region =
      mirel_platform::Rect<int32_t>{int32_t(crop.x), int32_t(crop.y), int32_t(crop.w), int32_t(crop.h)};
  plan.size = CaptureSize{crop.w, crop.h};
  return plan;
}

Status start_recording(EngineCore& core, const RecordingSources& sources) {
  auto recording = core.recording.lock();
  if (*recording) return fail_text("already recording");
  core.recording_active.store(true);
  auto session = std::make_shared<RecordingSession>();
  if (Status started = start_locked(core, sources, *session); !started) {
    session->abandon();
    core.recording_active.store(false);
    return started;
  }
  *recording = session;
  if (core.dnd.load() && sources.apply_dnd) sources.apply_dnd();
  return {};
}

Status set_record_paused(EngineCore& core, bool paused) {
  auto recording = core.recording.lock();
  auto* session = dynamic_cast<RecordingSession*>(recording->get());
  if (!session) return fail_text("not recording");
  const int64_t now = session->now_ticks();
  const bool open = !session->pauses.empty() && !session->pauses.back().end_tick;
  if (paused == open) return {};
  if (paused) {
    session->pauses.push_back({now, std::nullopt});
  } else {
    session->pauses.back().end_tick = now;
  }
  // In the take's folder as it happens, so a recovery cuts the pauses of a take that never finished.
  if (Status written =
          write_private_file(session->take_dir / kPausesFileName, pauses_json(session->pauses), "json.tmp");
      !written)
    MLOG_WARN(kLogTarget, "could not keep the take's pauses: {}", written.error());
  return {};
}

bool own_windows_excluded(EngineCore& core) {
  auto recording = core.recording.lock();
  auto* session = dynamic_cast<RecordingSession*>(recording->get());
  if (!session) return false;
  return session->window_target || session->leaves_own_windows_out;
}

namespace {

// The take lasts from its start to its stop, whatever the screen did; pauses become cuts of it.
Result<RecordingSummary> finish_session(EngineCore& core, RecordingSession& s, int64_t stop_tick) {
  s.writer_stop->store(true);
  if (s.pump) s.pump->stop_and_join();
  const uint64_t dropped = s.screen ? s.screen->dropped() : 0;
  if (s.screen) {
    if (Status stopped = s.screen->stop(); !stopped) MLOG_WARN(kLogTarget, "{}", stopped.error());
  }
  std::vector<mirel_input::RawInputEvent> raw;
  if (s.input) {
    if (Status stopped = s.input->stop(); !stopped) MLOG_WARN(kLogTarget, "{}", stopped.error());
  }
  if (s.restore_dnd) s.restore_dnd();

  std::vector<mirel_project::AudioTrack> tracks;
  std::vector<std::string> audio_failures = s.audio_errors;
  std::vector<std::string> audio_gaps;
  for (auto& [source, capture] : s.audio) {
    // The sound lasts as long as the take.
    capture.end_at(stop_tick);
    Result<uint64_t> written = mirel_audio::stop_audio_capture(capture);
    if (!written) {
      MLOG_WARN(kAudioTarget, "{} audio failed: {}", display_name(source), written.error());
      audio_failures.push_back(written.error());
    } else if (*written == 0) {
      MLOG_WARN(kAudioTarget, "{} audio captured no samples", display_name(source));
    } else {
      tracks.push_back({.kind = source});
    }
    // Sound the disk refused for a while: the track keeps the rest.
    if (auto trouble = capture.write_trouble())
      audio_gaps.push_back(fmt::format("{}: {}", display_name(source), *trouble));
  }
  s.audio.clear();

  std::optional<std::string> camera_warning;
  bool camera_has_frames = false;
  if (s.camera) {
    Result<uint64_t> stopped = mirel_camera::stop_camera(*s.camera);
    s.camera.reset();
    camera_has_frames = camera::open_track(s.take_dir) > 0;
    if (stopped && !camera_has_frames) {
      camera_warning = kCameraNotRecorded;
    } else if (!stopped) {
      camera_warning =
          camera_has_frames ? camera_stopped_early_warning(stopped.error()) : camera_failed_warning(stopped.error());
    }
    if (camera_warning) MLOG_WARN(kCameraTarget, "{}", *camera_warning);
  }
  if (s.camera_warning) camera_warning = s.camera_warning;

  if (!s.writer) return fail_text("recording already stopped");
  Result<WriterOutcome> outcome = s.writer->join();
  s.writer.reset();
  if (!outcome) return std::unexpected(outcome.error());
  if (s.input) raw = s.input->drain();

  const frame_store::FrameStore& store = *outcome->store;
  const uint64_t frames = store.size();
  if (frames == 0) {
    MLOG_ERROR(kLogTarget, "recording stopped with no frames, screen capture never produced any");
    return fail_text(kCaptureNoFrames);
  }
  const frame_store::FrameIndexEntry& first = store.entries().front();
  // A take whose storing stopped ends with what was stored, as its recovery would end it.
  const double duration = outcome->truncation_reason
                              ? stored_seconds(store, s.start_tick, core.qpc_freq)
                              : mirel_platform::perf_counter::ticks_to_seconds(
                                    std::max<int64_t>(stop_tick - s.start_tick, 0), core.qpc_freq);

  TakeMaterial material;
  material.raw_events = std::move(raw);
  material.marker_presses = s.stop_markers();
  material.pauses = s.pauses;
  material.start_tick = s.start_tick;
  material.frequency = core.qpc_freq;
  material.duration = duration;
  material.frames = frames;
  material.first_width = first.width;
  material.first_height = first.height;
  material.geometry = s.geometry;
  material.audio = std::move(tracks);
  material.camera_has_frames = camera_has_frames;
  material.zoom_amount = core.zoom_amount.get();
  const TakeDefaults defaults = core.take_defaults.get();
  RecordingSources looks;
  looks.frame_look = s.frame_look;
  material.defaults = project_defaults(defaults, looks);
  material.pointer_shown = s.capture_cursor;
  material.smooth_pointer = s.smooth_cursor;
  FinishedTake finished = build_finished_project(material);

  std::optional<std::string> save_warning;
  if (Status written =
          write_private_file(s.take_dir / "project.json", mirel_project::save_project(finished.project), "json.tmp");
      !written) {
    MLOG_ERROR(kLogTarget, "could not write project.json of the finished take: {}", written.error());
    save_warning = session_warning("#project-not-saved", {{"detail", written.error()}});
  }

  // The one road by which a take becomes the open one: the same as a recovery or a bundle takes.
  const RecordingSummary installed =
      install_take(core, LoadedTake{std::move(finished.project), outcome->store, s.take_dir, s.start_tick});

  if (dropped > 0) MLOG_WARN(kLogTarget, "capture dropped {} frame(s) during recording; kept {}", dropped, frames);
  // Every warning of the take, the weightiest first. A take whose project could not be saved says so
  // before anything else: it cannot be recovered.
  std::vector<std::string> warnings;
  if (save_warning) warnings.push_back(*save_warning);
  if (outcome->truncation_reason) {
    MLOG_WARN(kLogTarget, "recording truncated mid-capture to protect the disk ({}); kept {} frames",
              *outcome->truncation_reason, frames);
    warnings.push_back(disk_cut_short_warning(frames, *outcome->truncation_reason));
  }
  if (outcome->capture_ended_early) {
    MLOG_WARN(kLogTarget, "capture ended before stop was requested (monitor disconnected?); kept {} frames", frames);
    warnings.push_back(capture_ended_early_warning(frames));
  }
  if (auto dropped_warning = dropped_frames_warning(dropped, frames)) warnings.push_back(*dropped_warning);
  if (auto audio_warning = audio::not_recorded_warning(audio_failures)) warnings.push_back(*audio_warning);
  if (!audio_gaps.empty()) {
    std::string detail;
    for (const std::string& gap : audio_gaps) detail += (detail.empty() ? "" : "; ") + gap;
    MLOG_WARN(kAudioTarget, "sound kept with a gap the disk refused: {}", detail);
    warnings.push_back(audio_incomplete_warning(detail));
  }
  if (camera_warning) warnings.push_back(*camera_warning);
  if (s.input_warning) warnings.push_back(*s.input_warning);
  if (s.disk_warning) warnings.push_back(*s.disk_warning);
  std::optional<std::string> warning;
  if (!warnings.empty()) warning = warnings.front();
  return RecordingSummary{installed.duration, installed.frames, installed.zooms, std::move(warning),
                          std::move(warnings)};
}

}  // namespace

Result<RecordingSummary> finish_recording(EngineCore& core, std::optional<int64_t> stop_tick) {
  auto recording = core.recording.lock();
  std::shared_ptr<RecordingSessionBase> taken = std::move(*recording);
  recording->reset();
  auto session = std::dynamic_pointer_cast<RecordingSession>(taken);
  if (!session) return fail_text("not recording");
  Result<RecordingSummary> summary = finish_session(core, *session, stop_tick.value_or(session->now_ticks()));
  if (!summary) session->abandon();
  core.recording_active.store(false);
  return summary;
}

RecordingSources system_recording_sources() {
  RecordingSources sources;
  sources.start_screen = [](const ScreenRequest& request) -> Result<std::unique_ptr<ScreenFeed>> {
    auto capture =
        TRY(mirel_capture::start_screen_capture(request.region, request.target, request.fps, request.cursor));
    return std::make_unique<SystemScreenFeed>(std::move(capture));
  };
  sources.start_input = []() -> Result<std::unique_ptr<InputFeed>> {
    auto recorder =
        TRY(mirel_input::start_input_recorder([](uint32_t window) { return is_excluded_from_capture(window); }));
    return std::make_unique<SystemInputFeed>(std::move(recorder));
  };
  sources.recovery_dir = private_recovery_dir;
  sources.free_disk_space = free_disk_space;
  sources.now_ms = system_clock_ms;
  sources.now_ticks = [] { return mirel_platform::perf_counter::now_ticks(); };
  sources.apply_dnd = [] { dnd::apply(dnd::system_place()); };
  sources.restore_dnd = [] { dnd::restore(dnd::system_place()); };
  sources.display_leaves_windows_out = [](const std::optional<std::string>& name) {
    return capture_exclusion_hides_from_display_capture() && mirel_capture::probe_duplication(name);
  };
  return sources;
}

}  // namespace tarno_lib::session
