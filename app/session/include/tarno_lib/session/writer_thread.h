#pragma once
// The frame-store writer thread ("frame drain"): drains the capture's frame channel into the take's
// frame store, hands a reduced copy to the live preview at most every 16 ms, guards the disk, and
// closes the store (or salvages what reached the disk) when the capture ends.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mirel_capture/captured_frame.h"
#include "mirel_platform/result.h"
#include "mirel_platform/thread.h"
#include "tarno_lib/frame_store/frame_store.h"
#include "tarno_lib/frame_store/frame_store_writer.h"
#include "tarno_lib/live_preview/preview_copy.h"

namespace tarno_lib::session {

using frame_store::FrameStore;
using frame_store::FrameStoreWriter;

using live_preview::PreviewCopy;

// What one wait on the capture channel gave.
struct Received {
  enum class Status { frame, timeout, closed };
  Status status = Status::timeout;
  mirel_capture::CapturedFrame frame;  // set with Status::frame
};

struct WriterThreadInputs {
  // Waits up to the timeout for the next frame; `closed` once the capture has ended and every
  // frame was taken. Called on the writer thread only.
  std::function<Received(std::chrono::milliseconds)> receive;
  // Offers a copy without waiting; the receiver drops it when it is busy. Called on the writer thread.
  std::function<void(PreviewCopy)> send_preview;
  FrameStoreWriter writer;
  std::filesystem::path take_dir;
  std::shared_ptr<std::atomic<bool>> stop;
  // Monotonic nanoseconds; tests give a fake clock.
  std::function<int64_t()> now_ns;
  // Free bytes for this user on the folder's volume, none when it cannot be measured.
  std::function<std::optional<uint64_t>(const std::filesystem::path&)> free_disk_space;
  // The disk is measured every this many frames, and also once this many bytes were stored since the
  // last measure, so large frames cannot run past the guard between two checks.
  uint32_t disk_check_frames = 60;
  uint64_t disk_check_bytes = 64ull << 20;
  // The capture's frame interval in ticks (0: none). A slot the capture left without an entry gets a
  // repeat of the picture before it, so every slot of the take has one.
  int64_t slot_ticks = 0;
  // Called once, on the writer thread, when storing stops (the take ends there), with the take's
  // "#disk-cut-short" warning. May be unset.
  std::function<void(const std::string& warning)> on_cut;
};

// The mark a take folder keeps of where its storing stopped: {"reason":…,"tick":…}, the tick of the
// last entry stored. Written as storing stops, and again while the disk refuses it; a take that was
// cut short ends at its last entry, whatever its sound ran on to.
inline constexpr const char* kCutFileName = "cut.json";

struct WriterOutcome {
  std::shared_ptr<FrameStore> store;
  std::optional<std::string> truncation_reason;
  bool capture_ended_early = false;
};

inline constexpr uint64_t kLowDiskBytes = 512ull << 20;
inline constexpr std::chrono::milliseconds kReceiveTimeout{200};
inline constexpr int64_t kPreviewIntervalNs = 16'000'000;
// Once the stop is seen, frames are still drained for at most this long, so a capture that goes on
// sending after its stop cannot keep the finish of a take waiting.
inline constexpr int64_t kDrainAfterStopNs = 2'000'000'000;

// The thread's body, run on the calling thread until the capture ends.
mirel_platform::Result<WriterOutcome> run_writer_loop(WriterThreadInputs inputs);

// The running thread; join() hands over its outcome.
class WriterThread {
 public:
  // Unset clock or disk functions default to the monotonic clock and the volume's free space.
  static mirel_platform::Result<WriterThread> start(WriterThreadInputs inputs);

  WriterThread(WriterThread&&) = default;
  WriterThread& operator=(WriterThread&&) = default;

  mirel_platform::Result<WriterOutcome> join();

 private:
  WriterThread() = default;
  mirel_platform::Thread m_thread;
  std::shared_ptr<std::optional<mirel_platform::Result<WriterOutcome>>> m_outcome;
};

}  // namespace tarno_lib::session
