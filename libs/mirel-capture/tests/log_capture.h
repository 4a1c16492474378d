#pragma once

#include "mirel_testing/log_capture.h"

namespace mirel_capture::testing {
using mirel_testing::LogCapture;
using mirel_testing::LoggedEvent;
}  // namespace mirel_capture::testing
