#include "tarno_lib/session/writer_thread.h"

#include <algorithm>
#include <cstring>

#include <nlohmann/json.hpp>

#include "mirel_platform/atomic_file.h"
#include "mirel_platform/log.h"
#include "mirel_platform/perf_counter.h"
#include "mirel_platform/system.h"
#include "mirel_platform/thread.h"
#include "mirel_platform/try.h"
#include "tarno_lib/session/warnings.h"

namespace tarno_lib::session {

using mirel_platform::Result;
using mirel_platform::Status;

namespace {

constexpr const char* kLogTarget = "tarno_lib::session";

void default_missing(WriterThreadInputs& inputs) {
  if (!inputs.now_ns) inputs.now_ns = [] { return mirel_platform::perf_counter::now_ticks(); };
  if (!inputs.free_disk_space) {
    inputs.free_disk_space = [](const std::filesystem::path& path) -> std::optional<uint64_t> {
      Result<uint64_t> free = mirel_platform::free_disk_space(path);
      return free ? std::optional<uint64_t>(*free) : std::nullopt;
    };
  }
}

Result<WriterOutcome> salvage(FrameStoreWriter& writer, std::string reason, bool capture_ended_early) {
  MLOG_WARN(kLogTarget, "finalizing a truncated recording after a mid-write failure, salvaging frames already on disk");
  if (Status flushed = writer.flush_frames(); !flushed) {
    MLOG_WARN(kLogTarget, "salvage flush of frame data failed (expected on a full disk): {}", flushed.error());
  }
  (void)writer.flush_index();
  const std::filesystem::path dir = writer.dir();
  writer.close();
  std::shared_ptr<FrameStore> store = TRY(FrameStore::open(dir));
  return WriterOutcome{std::move(store), std::move(reason), capture_ended_early};
}

// Repeats of the last stored picture at the slots between it and the next entry that the capture
// left empty: it woke late, or the full channel refused what it sent.
Status fill_missed_slots(FrameStoreWriter& writer, int64_t slot, std::optional<int64_t> last, int64_t next) {
  if (slot <= 0 || !last) return {};
  for (int64_t at = *last + slot; at <= next - slot / 2; at += slot) {
    if (Status s = frame_store::append_frame(writer, mirel_capture::CapturedFrame::unchanged_at(at, 0, 0)); !s)
      return s;
  }
  return {};
}

// The take folder's mark of its cut, written until the disk takes it (at most every 250 ms).
class CutMark {
 public:
  static constexpr int64_t kRetryNs = 250'000'000;

  void set(std::string reason, std::optional<int64_t> last_stored) {
    m_text = nlohmann::json{{"reason", std::move(reason)}, {"tick", last_stored.value_or(0)}}.dump();
  }
  // The last try, as the take closes, whenever the one before was.
  void retry_now() { m_tried.reset(); }
  void write(const std::filesystem::path& take_dir, int64_t now) {
    if (!m_text || (m_tried && now - *m_tried < kRetryNs)) return;
    m_tried = now;
    if (mirel_platform::write_file_atomic(take_dir / kCutFileName, *m_text, "json.tmp")) m_text.reset();
  }

 private:
  std::optional<std::string> m_text;
  std::optional<int64_t> m_tried;
};

}  // namespace

Result<WriterOutcome> run_writer_loop(WriterThreadInputs inputs) {
  default_missing(inputs);
  std::optional<int64_t> last_preview_ns;
  uint32_t frames_since_check = 0;
  uint64_t stored_at_check = 0;
  std::optional<std::string> reason;
  bool capture_ended_early = false;
  std::optional<int64_t> last_stored;
  uint64_t stored = 0;
  CutMark mark;
  // Storing stops for good: the take ends at its last stored frame, and the page hears it now.
  auto cut = [&](std::string why) {
    MLOG_WARN(kLogTarget, "storing stopped, the take ends at its last stored frame: {}", why);
    if (inputs.on_cut) inputs.on_cut(disk_cut_short_warning(stored, why));
    mark.set(why, last_stored);
    mark.write(inputs.take_dir, inputs.now_ns());
    reason = std::move(why);
  };

  std::optional<int64_t> stop_seen_ns;
  for (;;) {
    if (inputs.stop->load()) {
      const int64_t now = inputs.now_ns();
      if (!stop_seen_ns) stop_seen_ns = now;
      if (now - *stop_seen_ns > kDrainAfterStopNs) {
        MLOG_WARN(kLogTarget, "screen capture still sending after its stop; the take ends here");
        break;
      }
    }
    Received received = inputs.receive(kReceiveTimeout);
    if (reason) mark.write(inputs.take_dir, inputs.now_ns());
    if (received.status == Received::Status::timeout) {
      if (inputs.stop->load()) break;
      continue;
    }
    if (received.status == Received::Status::closed) {
      capture_ended_early = !inputs.stop->load();
      break;
    }
    mirel_capture::CapturedFrame& frame = received.frame;

    const int64_t now = inputs.now_ns();
    // An unchanged slot has no picture to show: the preview keeps the last one.
    if (!frame.unchanged && (!last_preview_ns || now - *last_preview_ns >= kPreviewIntervalNs)) {
      last_preview_ns = now;
      inputs.send_preview(live_preview::reduce_for_preview(frame));
    }

    if (reason) continue;

    const bool frame_due = ++frames_since_check >= inputs.disk_check_frames;
    const bool bytes_due = inputs.writer.stored_bytes() - stored_at_check >= inputs.disk_check_bytes;
    if (frame_due || bytes_due) {
      frames_since_check = 0;
      stored_at_check = inputs.writer.stored_bytes();
      const std::optional<uint64_t> free = inputs.free_disk_space(inputs.take_dir);
      if (free && *free < kLowDiskBytes) {
        cut(fmt::format("low on space, ~{} MB left", *free >> 20));
        continue;
      }
    }

    const int64_t timestamp = frame.timestamp;
    const uint64_t before = inputs.writer.frames_appended();
    Status appended = fill_missed_slots(inputs.writer, inputs.slot_ticks, last_stored, timestamp);
    if (appended) appended = frame_store::append_frame(inputs.writer, std::move(frame));
    if (!appended) {
      // The one that failed is not stored.
      stored += inputs.writer.frames_appended() - before - 1;
      cut(appended.error());
    } else {
      stored += inputs.writer.frames_appended() - before;
      last_stored = timestamp;
      // Handed to the system at once, so a program killed now keeps every frame stored so far.
      inputs.writer.flush_pending();
    }
  }

  if (reason) {
    mark.retry_now();
    mark.write(inputs.take_dir, inputs.now_ns());
    return salvage(inputs.writer, std::move(*reason), capture_ended_early);
  }
  std::shared_ptr<FrameStore> store = TRY(frame_store::finish(std::move(inputs.writer)));
  return WriterOutcome{std::move(store), std::nullopt, capture_ended_early};
}

Result<WriterThread> WriterThread::start(WriterThreadInputs inputs) {
  WriterThread thread;
  thread.m_outcome = std::make_shared<std::optional<Result<WriterOutcome>>>();
  auto body = [outcome = thread.m_outcome, inputs = std::make_shared<WriterThreadInputs>(std::move(inputs))]() mutable {
    mirel_platform::favour_current_thread();
    *outcome = run_writer_loop(std::move(*inputs));
  };
  thread.m_thread = TRY(mirel_platform::spawn_thread("frame-drain", std::move(body)));
  return thread;
}

Result<WriterOutcome> WriterThread::join() {
  if (m_thread.joinable()) m_thread.join();
  if (!m_outcome || !*m_outcome) return mirel_platform::fail_text("frame drain ended without an outcome");
  return std::move(**m_outcome);
}

}  // namespace tarno_lib::session
