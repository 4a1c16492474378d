#pragma once
// Single pictures as PNG: thumbnails of the stored frames, a screenshot of the capture target, and
// the composed frame of the take at a time (the tutorial's figures). None of them writes a file.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mirel_capture/screen_capture.h"
#include "mirel_platform/result.h"
#include "tarno_lib/export/export_frames.h"

namespace tarno_lib::exports {

inline constexpr uint32_t kMaxThumbnails = 120;
inline constexpr uint32_t kMinThumbnailWidth = 16;
inline constexpr uint32_t kMaxThumbnailWidth = 480;

// PNG data URLs of the stored frames nearest to (i + 0.5) / n of the source duration, as captured (no
// compositor), opaque, reduced to at most `width` (16..480) columns; n is `count` (0 gives 1) up to 120.
// "#no-recording" without a take or without stored frames; the frame store's and the encoder's texts.
mirel_platform::Result<std::vector<std::string>> thumbnails(RenderHost& host, uint32_t count, uint32_t width);

// The PNG bytes of the composed frame at take time t with every annotation drawn. "#no-recording",
// "#gpu-unavailable", the frame store's and the encoder's texts.
mirel_platform::Result<std::vector<uint8_t>> render_frame_png(RenderHost& host, double t);

// One picture of the target, waiting at most `wait_ms` for it; the capture's own text when none came.
using GrabFrame = std::function<mirel_platform::Result<mirel_capture::CapturedFrame>(
    const mirel_capture::CaptureTarget&, bool cursor, int64_t wait_ms)>;

// The default grab: an unpaced capture of the whole target, stopped once its first picture came.
mirel_platform::Result<mirel_capture::CapturedFrame> grab_one_frame(const mirel_capture::CaptureTarget& target,
                                                                    bool cursor, int64_t wait_ms);
// Whether a window is still there to be captured; the X server's text when it is not.
using WindowCheck = std::function<mirel_platform::Status(int64_t window)>;

// The default window check: the window is among the X server's top-level windows.
mirel_platform::Status window_exists(int64_t window);

// A PNG data URL of the target as it is now, opaque: a window's client area (without the pointer),
// or a whole display with the pointer (a capture region is not applied). Waits at most `wait_ms`
// for the first picture. "GetClientRect failed: " + the X server's text for a window that is gone;
// "screenshot capture failed: " + the capture channel's text.
mirel_platform::Result<std::string> screenshot(const mirel_capture::CaptureTarget& target,
                                               const GrabFrame& grab = grab_one_frame,
                                               const WindowCheck& check = window_exists, int64_t wait_ms = 3000);

}  // namespace tarno_lib::exports
