#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "mirel_capture/capture_target.h"
#include "mirel_capture/frame_channel.h"

namespace mirel_capture {

// The handle of a running screen capture, owned by the caller.
struct ScreenCapture {
  // Bounded to 8 frames; closes after the capture thread has ended and every queued frame was taken.
  FrameReceiver frames;
  // Set by the owner to end the capture.
  std::shared_ptr<std::atomic<bool>> stop;
  // Frames discarded because the channel was full.
  std::shared_ptr<std::atomic<uint64_t>> dropped;
  // True when the window (composite) path is in use, or when the thread gave no report in time.
  bool graphics_capture = true;
};

// Starts a detached capture thread and waits at most 3 s for its report of which path it uses. Never
// fails: problems show as a closed channel and in the log.
ScreenCapture start_screen_capture(std::optional<CaptureRegion> region, CaptureTarget target, uint32_t fps,
                                   bool cursor);

// Whether the display path can capture the display of that name (the primary display for none): false
// when the display is not found or its capture cannot be opened (a missing extension, a rotated display).
bool probe_duplication(const std::optional<std::string>& name);

// The hand-off rule of both capture paths. Returns whether the capture goes on: false only when the
// receiver is gone. A full channel discards the frame, counts it and warns at the 1st and every 60th drop
// under log_target.
bool deliver_frame(CapturedFrame frame, FrameSender& frames, std::atomic<uint64_t>& dropped,
                   std::string_view log_target);

}  // namespace mirel_capture
