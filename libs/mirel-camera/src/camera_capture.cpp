#include "mirel_camera/camera_capture.h"

#include <atomic>
#include <mutex>
#include <utility>

#include "mirel_camera/camera_track_writer.h"
#include "mirel_camera/frame_steps.h"
#include "mirel_camera/jpeg.h"
#include "mirel_camera/v4l2_backend.h"
#include "mirel_platform/log.h"
#include "mirel_platform/mailbox.h"
#include "mirel_platform/perf_counter.h"
#include "mirel_platform/thread.h"
#include "mirel_platform/try.h"

namespace mirel_camera {

using mirel_platform::fail;
using mirel_platform::fail_text;
using mirel_platform::Mailbox;

namespace {
constexpr const char* kLogTarget = "mirel_camera::capture";
constexpr const char* kThreadLogTarget = "mirel_camera::capture::imp";
constexpr uint64_t kWriteOutEvery = 30;
}  // namespace

struct CameraShared {
  std::mutex writer_lock;
  WriterState state = WriterState::Detached;
  double offset = 0;
  std::optional<CameraTrackWriter> writer;
  int64_t start_tick = 0;
  int64_t frequency = 0;

  std::mutex picture_lock;
  Picture latest;

  std::atomic<uint64_t> frames_written{0};
};

using StartReport = Result<PictureSize>;
using EndReport = Status;

class CameraEndReceiver {
 public:
  explicit CameraEndReceiver(Mailbox<EndReport>::Receiver receiver) : m_receiver(std::move(receiver)) {}
  std::optional<EndReport> receive_for(std::chrono::milliseconds limit) { return m_receiver.receive_for(limit); }

 private:
  Mailbox<EndReport>::Receiver m_receiver;
};

namespace {

struct ThreadEnd {
  Mailbox<StartReport>::Sender start;
  Mailbox<EndReport>::Sender end;
  void fail_setup(const std::string& text) {
    start.send(fail_text(text));
    end.send(fail_text(text));
  }
};

// Set-up: the device, its mode and the output size. Answers the open stream and the native format.
struct OpenedStream {
  std::unique_ptr<CameraStream> stream;
  StreamFormat format;
  PictureSize output;
};

Result<OpenedStream> open_stream(CameraBackend& backend, const std::optional<std::string>& device_id) {
  auto devices = TRY(backend.list_devices());
  const CameraDevice* chosen = nullptr;
  for (const CameraDevice& device : devices) {
    if (!device_id || device.id == *device_id) {
      chosen = &device;
      break;
    }
  }
  if (!chosen) return fail_text("camera unavailable");

  auto stream = backend.open(*chosen);
  if (!stream) return fail("{} is unavailable ({})", chosen->name, stream.error());
  if (!*stream) return fail("{} is unavailable (no device object)", chosen->name);
  CameraStream& source = **stream;

  std::vector<CameraMode> modes = source.native_modes();
  std::optional<CameraMode> mode = choose_camera_mode(modes);
  bool applied = mode && source.apply_mode(*mode).has_value();
  if (!applied) {
    if (auto fallback = source.apply_current_size(); !fallback) {
      source.shutdown();
      return fail("{} has no usable format ({})", chosen->name, fallback.error());
    }
  }
  auto format = source.current_format();
  if (!format) {
    source.shutdown();
    return fail("camera: {}", format.error());
  }
  if (format->width == 0 || format->height == 0) {
    source.shutdown();
    return fail("{} reported no frame size", chosen->name);
  }
  if (format->stride == 0) format->stride = int64_t{format->width} * 4;
  PictureSize output = camera_output_size(format->width, format->height);
  return OpenedStream{std::move(*stream), *format, output};
}

// Appends one picture to the attached track; answers the text that ends the thread, if any.
std::optional<std::string> write_to_track(CameraShared& shared, int64_t arrival, int64_t sample_time_hns,
                                          const std::vector<uint8_t>& jpeg) {
  std::lock_guard guard(shared.writer_lock);
  if (shared.state == WriterState::Detached || !shared.writer) return std::nullopt;
  StampResult stamp =
      stamp_sample(shared.state, shared.offset, arrival, shared.start_tick, shared.frequency, sample_time_hns);
  shared.state = WriterState::OffsetKnown;
  shared.offset = stamp.offset;
  auto written = shared.writer->write_frame(stamp.time, jpeg);
  if (!written) return written.error();
  if (!*written) return std::nullopt;
  uint64_t count = shared.frames_written.fetch_add(1) + 1;
  if (count % kWriteOutEvery == 0) {
    if (auto out = shared.writer->write_out(); !out) return "camera flush: " + out.error();
  }
  return std::nullopt;
}

// The frame loop; answers success once a stop is asked for, else the text that ended it.
Status frame_loop(CameraShared& shared, OpenedStream& opened, const std::stop_token& stop) {
  const StreamFormat& native = opened.format;
  const bool resize = opened.output.w != native.width || opened.output.h != native.height;
  while (!stop.stop_requested()) {
    auto sample = opened.stream->read_sample();
    if (!sample) return fail("camera read: {}", sample.error());
    if (sample->outcome == ReadOutcome::EndOfStream) return fail_text("the camera stopped sending frames");
    if (sample->outcome == ReadOutcome::Tick) continue;
    const int64_t arrival = mirel_platform::perf_counter::now_ticks();

    std::vector<uint8_t> pixels = pack_rows(sample->data, sample->layout, native.width, native.height);
    if (pixels.empty()) continue;
    if (resize) {
      pixels = scale_picture(pixels, native.width, native.height, opened.output.w, opened.output.h);
    }
    auto jpeg = encode_jpeg(pixels, opened.output.w, opened.output.h);
    if (!jpeg) {
      MLOG_WARN(kThreadLogTarget, "camera frame skipped: {}", jpeg.error());
      continue;
    }
    if (auto ended = write_to_track(shared, arrival, sample->time_hns, *jpeg)) return fail_text(*ended);

    auto picture = std::make_shared<const std::vector<uint8_t>>(std::move(*jpeg));
    std::lock_guard guard(shared.picture_lock);
    shared.latest = std::move(picture);
  }
  return {};
}

void run_camera(std::shared_ptr<CameraBackend> backend, std::optional<std::string> device_id, ThreadEnd reports,
                std::shared_ptr<CameraShared> shared, const std::stop_token& stop) {
  auto opened = open_stream(*backend, device_id);
  if (!opened) {
    reports.fail_setup(opened.error());
    return;
  }
  reports.start.send(opened->output);
  Status ended = frame_loop(*shared, *opened, stop);
  opened->stream->shutdown();
  opened->stream.reset();
  reports.end.send(std::move(ended));
}

}  // namespace

CameraCapture::CameraCapture(mirel_platform::StoppableThread thread, std::unique_ptr<CameraEndReceiver> end,
                             std::shared_ptr<CameraShared> shared, PictureSize size)
    : m_thread(std::move(thread)), m_end(std::move(end)), m_shared(std::move(shared)), m_size(size) {}

// The thread held before is asked to stop by its owner's assignment and destructor.
CameraCapture::CameraCapture(CameraCapture&&) noexcept = default;
CameraCapture& CameraCapture::operator=(CameraCapture&&) noexcept = default;
CameraCapture::~CameraCapture() = default;

uint64_t CameraCapture::frames_written() const { return m_shared ? m_shared->frames_written.load() : 0; }

Result<CameraCapture> start_camera(std::shared_ptr<CameraBackend> backend, std::optional<std::string> device_id) {
  auto shared = std::make_shared<CameraShared>();
  auto [start_tx, start_rx] = Mailbox<StartReport>::make();
  auto [end_tx, end_rx] = Mailbox<EndReport>::make();
  auto reports = std::make_shared<ThreadEnd>(ThreadEnd{std::move(start_tx), std::move(end_tx)});
  auto thread = mirel_platform::spawn_stoppable_thread(
      "mirel-camera",
      [backend = std::move(backend), device_id = std::move(device_id), reports, shared](std::stop_token stop) mutable {
        mirel_platform::favour_current_thread();
        run_camera(std::move(backend), std::move(device_id), std::move(*reports), std::move(shared), stop);
      });
  reports.reset();
  if (!thread) return fail("camera thread: {}", thread.error());
  thread->detach();

  // A camera that does not start is asked to stop as its thread's owner goes.
  std::optional<StartReport> report = start_rx.receive_for(kCameraStartTimeout);
  if (!report) return fail_text("the camera did not start");
  if (!*report) return fail_text(report->error());
  return CameraCapture(std::move(*thread), std::make_unique<CameraEndReceiver>(std::move(end_rx)), std::move(shared),
                       **report);
}

Result<CameraCapture> start_camera(std::optional<std::string> device_id) {
  return start_camera(std::make_shared<V4l2Backend>(), std::move(device_id));
}

Status begin_camera_track(CameraCapture& camera, const std::string& path, int64_t start_tick, int64_t frequency) {
  auto writer = TRY(CameraTrackWriter::create(path));
  CameraShared& shared = *camera.m_shared;
  std::optional<CameraTrackWriter> previous;
  {
    std::lock_guard guard(shared.writer_lock);
    previous = std::move(shared.writer);
    shared.writer = std::move(writer);
    shared.state = WriterState::Attached;
    shared.start_tick = start_tick;
    shared.frequency = frequency;
  }
  shared.frames_written.store(0);
  if (previous) {
    TRY(std::move(*previous).finish());
  }
  return {};
}

Result<uint64_t> stop_camera(CameraCapture& camera) {
  if (!camera.m_stopped) camera.m_stopped = camera.stop();
  return *camera.m_stopped;
}

Result<uint64_t> CameraCapture::stop() {
  CameraShared& shared = *m_shared;
  m_thread.request_stop();
  std::optional<EndReport> report = m_end->receive_for(kCameraStopTimeout);
  if (!report) {
    MLOG_WARN(kLogTarget, "the camera did not stop in time; keeping the frames written");
    report = EndReport{};
  }
  Result<uint64_t> finished = uint64_t{0};
  {
    std::lock_guard guard(shared.writer_lock);
    std::optional<CameraTrackWriter> writer = std::move(shared.writer);
    shared.writer.reset();
    shared.state = WriterState::Detached;
    if (writer) finished = std::move(*writer).finish();
  }
  if (!finished) return fail_text(finished.error());
  if (!*report) return fail_text(report->error());
  return *finished;
}

Picture latest_picture(const CameraCapture& camera) {
  std::lock_guard guard(camera.m_shared->picture_lock);
  return camera.m_shared->latest;
}

}  // namespace mirel_camera
