#pragma once
// The event-driven capture path: a window through its composite pixmap (its own pixels even when other
// windows cover it), and a display whose full display capture could not be opened.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "mirel_capture/capture_target.h"
#include "mirel_capture/frame_channel.h"
#include "mirel_platform/result.h"

namespace mirel_capture {

struct GraphicsCaptureJob {
  std::optional<CaptureRegion> region;
  uint32_t fps = 0;
  bool cursor = true;
  const std::atomic<bool>* stop = nullptr;
  FrameSender* frames = nullptr;
  DeliveryCounts* counts = nullptr;
};

// Minimum spacing of frames: 1 / (1.5 × fps) seconds in 100-ns units, truncated; 0 when fps is 0.
int64_t min_update_interval_100ns(uint32_t fps);

// Runs until stop, a gone receiver, or the window's closing (all without error); other failures end it
// with their text. "capture window {} not found" when the handle is not a capturable top-level window.
mirel_platform::Status run_window_capture(int64_t handle, const GraphicsCaptureJob& job);

mirel_platform::Status run_display_graphics_capture(const std::optional<std::string>& name,
                                                    const GraphicsCaptureJob& job);

}  // namespace mirel_capture
