#pragma once

#include <memory>

#include "mirel_capture/duplication_loop.h"
#include "mirel_capture/monitors.h"

namespace mirel_capture {

// Opens the display capture of one monitor over MIT-SHM, DAMAGE and XFIXES. Fails with the reason when an
// extension is missing, the display is rotated or its pixel format is not 32 bits per pixel.
mirel_platform::Result<std::unique_ptr<DisplaySource>> open_duplication(const MonitorInfo& monitor);

}  // namespace mirel_capture
