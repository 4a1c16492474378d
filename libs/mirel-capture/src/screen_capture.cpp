#include "mirel_capture/screen_capture.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "mirel_capture/duplication_loop.h"
#include "mirel_capture/monitors.h"
#include "mirel_platform/log.h"
#include "mirel_platform/mailbox.h"
#include "mirel_platform/thread.h"
#include "mirel_platform/try.h"
#include "window_capture.h"
#include "x11_display_source.h"

namespace mirel_capture {

namespace {

constexpr const char* kLogTarget = "mirel_capture::capture";
constexpr auto kReportWait = std::chrono::seconds(3);
constexpr auto kStopWait = std::chrono::seconds(2);
// An unchanged entry leaves this many places of the channel for the pictures after it: a consumer that
// falls behind on a still screen then misses entries of slots (its store fills them), not a change.
constexpr size_t kFreeForPictures = 4;

// The one-shot report of which path the capture thread uses.
struct PathReport {
  std::mutex mutex;
  std::condition_variable ready;
  std::optional<bool> graphics_capture;
  bool closed = false;

  void send(bool graphics) {
    {
      std::lock_guard lock(mutex);
      if (graphics_capture) return;
      graphics_capture = graphics;
    }
    ready.notify_all();
  }
  void close() {
    {
      std::lock_guard lock(mutex);
      closed = true;
    }
    ready.notify_all();
  }
};

}  // namespace

namespace detail {

// Shared by the handle and the capture thread.
struct ScreenCaptureState {
  std::atomic<bool> stop{false};
  DeliveryCounts counts;
  mirel_platform::Mailbox<mirel_platform::Status>::Receiver end;
};

}  // namespace detail

namespace {

struct CaptureJob {
  std::optional<CaptureRegion> region;
  CaptureTarget target;
  uint32_t fps = 0;
  bool cursor = true;
  FrameSender frames;
  std::shared_ptr<PathReport> report;
  std::shared_ptr<detail::ScreenCaptureState> state;
  mirel_platform::Mailbox<mirel_platform::Status>::Sender end;
};

mirel_platform::Status run_display(CaptureJob& job, const std::optional<std::string>& name) {
  auto monitor = TRY(find_monitor(name));
  auto source = open_duplication(monitor);
  if (source) {
    job.report->send(false);
    LoopSettings settings{job.region, job.fps, job.cursor};
    return duplication_loop(**source, system_capture_clock(), settings, job.state->stop, job.frames, job.state->counts);
  }
  MLOG_INFO(kLogTarget, "desktop duplication unavailable ({}), using graphics capture", source.error());
  job.report->send(true);
  GraphicsCaptureJob graphics{job.region, job.fps, job.cursor, &job.state->stop, &job.frames, &job.state->counts};
  return run_display_graphics_capture(name, graphics);
}

void capture_thread(CaptureJob job) {
  mirel_platform::favour_current_thread();
  mirel_platform::Status result;
  if (const auto* window = std::get_if<WindowHandle>(&job.target)) {
    job.report->send(true);
    GraphicsCaptureJob graphics{job.region, job.fps, job.cursor, &job.state->stop, &job.frames, &job.state->counts};
    result = run_window_capture(window->handle, graphics);
  } else if (const auto* named = std::get_if<NamedDisplay>(&job.target)) {
    result = run_display(job, named->name);
  } else {
    result = run_display(job, std::nullopt);
  }
  job.report->close();
  // Logged before the channel closes, so a consumer that sees the close finds the reason in the log.
  if (!result) MLOG_ERROR(kLogTarget, "screen capture stopped: {}", result.error());
  // The channel closes for the consumer once the thread's sender is gone.
  job.frames = FrameSender();
  job.end.send(std::move(result));
}

}  // namespace

bool deliver_frame(CapturedFrame frame, FrameSender& frames, DeliveryCounts& counts, std::string_view log_target) {
  const bool unchanged = frame.unchanged;
  switch (frames.try_send(frame, unchanged ? kFreeForPictures : 0)) {
    case SendResult::Sent:
      counts.sent.fetch_add(1, std::memory_order_relaxed);
      return true;
    case SendResult::Closed:
      return false;
    case SendResult::Full:
      if (unchanged) return true;
      break;
  }
  const uint64_t n = counts.dropped.fetch_add(1, std::memory_order_relaxed) + 1;
  if (n == 1 || n % 60 == 0) {
    mirel_platform::log::emit_dynamic(mirel_platform::log::Level::Warn, log_target,
                                      fmt::format("frame drain can't keep up, dropped {} frame(s) so far", n));
  }
  return true;
}

bool probe_duplication(const std::optional<std::string>& name) {
  auto monitor = find_monitor(name);
  return monitor && open_duplication(*monitor).has_value();
}

ScreenCapture::ScreenCapture(ScreenCapture&&) noexcept = default;
ScreenCapture& ScreenCapture::operator=(ScreenCapture&& other) noexcept {
  if (this != &other) {
    if (m_state) m_state->stop.store(true);
    frames = std::move(other.frames);
    m_state = std::move(other.m_state);
    m_graphics_capture = other.m_graphics_capture;
    m_stopped = std::move(other.m_stopped);
  }
  return *this;
}
ScreenCapture::~ScreenCapture() {
  if (m_state) m_state->stop.store(true);
}

uint64_t ScreenCapture::dropped() const { return m_state ? m_state->counts.dropped.load() : 0; }

mirel_platform::Result<ScreenCapture> start_screen_capture(std::optional<CaptureRegion> region, CaptureTarget target,
                                                           uint32_t fps, bool cursor) {
  FrameChannel channel = make_frame_channel(kFrameChannelCapacity);
  auto [end_sender, end_receiver] = mirel_platform::Mailbox<mirel_platform::Status>::make();
  auto state = std::make_shared<detail::ScreenCaptureState>();
  state->end = std::move(end_receiver);
  auto report = std::make_shared<PathReport>();

  auto job = std::make_shared<CaptureJob>(CaptureJob{region, std::move(target), fps, cursor, std::move(channel.sender),
                                                     report, state, std::move(end_sender)});
  auto thread = mirel_platform::spawn_thread("mirel-capture", [job] { capture_thread(std::move(*job)); });
  if (!thread) return mirel_platform::fail("screen capture: {}", thread.error());
  thread->detach();
  job.reset();

  ScreenCapture capture;
  capture.frames = std::move(channel.receiver);
  capture.m_state = std::move(state);
  std::unique_lock lock(report->mutex);
  report->ready.wait_for(lock, kReportWait, [&] { return report->graphics_capture || report->closed; });
  capture.m_graphics_capture = report->graphics_capture.value_or(true);
  return capture;
}

mirel_platform::Result<ScreenCaptureFigures> stop_screen_capture(ScreenCapture& capture) {
  if (capture.m_stopped) return *capture.m_stopped;
  if (!capture.m_state) return ScreenCaptureFigures{};
  detail::ScreenCaptureState& state = *capture.m_state;
  state.stop.store(true);
  std::optional<mirel_platform::Status> ended = state.end.receive_for(kStopWait);
  if (!ended) {
    capture.m_stopped = mirel_platform::fail_text("screen capture did not stop in time");
  } else if (!*ended) {
    capture.m_stopped = mirel_platform::fail("screen capture stopped: {}", ended->error());
  } else {
    capture.m_stopped = ScreenCaptureFigures{state.counts.sent.load(), state.counts.dropped.load()};
  }
  return *capture.m_stopped;
}

}  // namespace mirel_capture
