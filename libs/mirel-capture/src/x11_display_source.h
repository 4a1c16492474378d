#pragma once

#include <memory>

#include "mirel_capture/duplication_loop.h"
#include "mirel_capture/monitors.h"

namespace mirel_capture {

// Whether the capture leaves the excluded windows (excluded_windows.h) out of the picture.
enum class WindowExclusion {
  // Where the server has Composite, DAMAGE and shared pixmaps; elsewhere the screen as it is shown.
  when_available,
  // The screen as it is shown.
  off,
};

// Opens the display capture of one monitor over MIT-SHM, DAMAGE and XFIXES. Fails with the reason when an
// extension is missing, the display is rotated, its pixel format is not 32 bits per pixel, or the
// server could leave windows out but refused it.
mirel_platform::Result<std::unique_ptr<DisplaySource>> open_duplication(
    const MonitorInfo& monitor, WindowExclusion exclusion = WindowExclusion::when_available);

}  // namespace mirel_capture
