#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "mirel_capture/capture_target.h"
#include "mirel_capture/frame_channel.h"
#include "mirel_platform/result.h"

namespace mirel_capture {

struct ScreenCaptureFigures {
  uint64_t frames = 0;
  uint64_t dropped = 0;
  bool operator==(const ScreenCaptureFigures&) const = default;
};

namespace detail {
struct ScreenCaptureState;
}

// The handle of a running screen capture, owned by the caller.
class ScreenCapture {
 public:
  ScreenCapture(ScreenCapture&&) noexcept;
  ScreenCapture& operator=(ScreenCapture&&) noexcept;
  // Asks the capture to end without waiting for it.
  ~ScreenCapture();

  // Bounded to 8 frames; closes after the capture thread has ended and every queued frame was taken.
  // The consumer may move it out.
  FrameReceiver frames;
  // True when the window (composite) path is in use, or when the thread gave no report in time.
  bool graphics_capture() const { return m_graphics_capture; }
  // Frames discarded so far because the channel was full.
  uint64_t dropped() const;

 private:
  friend mirel_platform::Result<ScreenCapture> start_screen_capture(std::optional<CaptureRegion>, CaptureTarget,
                                                                    uint32_t, bool);
  friend mirel_platform::Result<ScreenCaptureFigures> stop_screen_capture(ScreenCapture&);
  ScreenCapture() = default;
  std::shared_ptr<detail::ScreenCaptureState> m_state;
  bool m_graphics_capture = true;
  std::optional<mirel_platform::Result<ScreenCaptureFigures>> m_stopped;
};

// Starts a detached capture thread and waits at most 3 s for its report of which path it uses. Errors
// only when the thread cannot be started; problems of the capture itself show as a closed channel, in
// the log and in the stop's answer.
mirel_platform::Result<ScreenCapture> start_screen_capture(std::optional<CaptureRegion> region, CaptureTarget target,
                                                           uint32_t fps, bool cursor);

// Ends the capture and waits at most 2 s for its thread: the frames it sent and dropped, or why it
// ended ("screen capture stopped: " + the failure that stopped it, or "screen capture did not stop in
// time"). A second call answers the same without waiting.
mirel_platform::Result<ScreenCaptureFigures> stop_screen_capture(ScreenCapture& capture);

// Whether the display path can capture the display of that name (the primary display for none): false
// when the display is not found or its capture cannot be opened (a missing extension, a rotated display).
bool probe_duplication(const std::optional<std::string>& name);

// The hand-off rule of both capture paths. Returns whether the capture goes on: false only when the
// receiver is gone. A full channel discards the frame, counts it and warns at the 1st and every 60th drop
// under log_target. An unchanged entry is taken only while it leaves four places free for pictures; one
// that is not is discarded without counting (the store fills a slot left without an entry).
bool deliver_frame(CapturedFrame frame, FrameSender& frames, DeliveryCounts& counts, std::string_view log_target);

}  // namespace mirel_capture
