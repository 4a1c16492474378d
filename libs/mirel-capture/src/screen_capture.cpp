#include "mirel_capture/screen_capture.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "mirel_capture/duplication_loop.h"
#include "mirel_capture/monitors.h"
#include "mirel_platform/log.h"
#include "mirel_platform/thread.h"
#include "window_capture.h"
#include "x11_display_source.h"

namespace mirel_capture {

namespace {

constexpr const char* kLogTarget = "mirel_capture::capture";
constexpr auto kReportWait = std::chrono::seconds(3);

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

struct CaptureJob {
  std::optional<CaptureRegion> region;
  CaptureTarget target;
  uint32_t fps = 0;
  bool cursor = true;
  FrameSender frames;
  std::shared_ptr<PathReport> report;
  std::shared_ptr<std::atomic<bool>> stop;
  std::shared_ptr<std::atomic<uint64_t>> dropped;
};

mirel_platform::Status run_display(CaptureJob& job, const std::optional<std::string>& name) {
  auto monitor = find_monitor(name);
  if (!monitor) return std::unexpected(monitor.error());
  auto source = open_duplication(*monitor);
  if (source) {
    job.report->send(false);
    LoopSettings settings{job.region, job.fps, job.cursor};
    return duplication_loop(**source, system_capture_clock(), settings, *job.stop, job.frames, *job.dropped);
  }
  MLOG_INFO(kLogTarget, "desktop duplication unavailable ({}), using graphics capture", source.error());
  job.report->send(true);
  GraphicsCaptureJob graphics{job.region, job.fps, job.cursor, job.stop.get(), &job.frames, job.dropped.get()};
  return run_display_graphics_capture(name, graphics);
}

void capture_thread(CaptureJob job) {
  mirel_platform::Status result;
  if (const auto* window = std::get_if<WindowHandle>(&job.target)) {
    job.report->send(true);
    GraphicsCaptureJob graphics{job.region, job.fps, job.cursor, job.stop.get(), &job.frames, job.dropped.get()};
    result = run_window_capture(window->handle, graphics);
  } else if (const auto* named = std::get_if<NamedDisplay>(&job.target)) {
    result = run_display(job, named->name);
  } else {
    result = run_display(job, std::nullopt);
  }
  job.report->close();
  if (!result) MLOG_ERROR(kLogTarget, "screen capture stopped: {}", result.error());
}

}  // namespace

bool deliver_frame(CapturedFrame frame, FrameSender& frames, std::atomic<uint64_t>& dropped,
                   std::string_view log_target) {
  switch (frames.try_send(frame)) {
    case SendResult::Sent:
      return true;
    case SendResult::Closed:
      return false;
    case SendResult::Full:
      break;
  }
  const uint64_t n = dropped.fetch_add(1, std::memory_order_relaxed) + 1;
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

ScreenCapture start_screen_capture(std::optional<CaptureRegion> region, CaptureTarget target, uint32_t fps,
                                   bool cursor) {
  FrameChannel channel = make_frame_channel(kFrameChannelCapacity);
  ScreenCapture capture;
  capture.frames = std::move(channel.receiver);
  capture.stop = std::make_shared<std::atomic<bool>>(false);
  capture.dropped = std::make_shared<std::atomic<uint64_t>>(0);
  auto report = std::make_shared<PathReport>();

  auto job = std::make_shared<CaptureJob>(CaptureJob{region, std::move(target), fps, cursor, std::move(channel.sender),
                                                     report, capture.stop, capture.dropped});
  auto thread = mirel_platform::spawn_thread("mirel-capture", [job] { capture_thread(std::move(*job)); });
  if (!thread) {
    MLOG_ERROR(kLogTarget, "screen capture stopped: {}", thread.error());
    return capture;
  }
  thread->detach();
  job.reset();

  std::unique_lock lock(report->mutex);
  report->ready.wait_for(lock, kReportWait, [&] { return report->graphics_capture || report->closed; });
  capture.graphics_capture = report->graphics_capture.value_or(true);
  return capture;
}

}  // namespace mirel_capture
