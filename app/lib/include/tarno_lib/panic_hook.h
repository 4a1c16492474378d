#pragma once

#include "mirel_platform/thread.h"

namespace tarno_lib {

// Reports one fatal failure as an ERROR event of target `tarno_lib`: "thread panicked: " and the
// failure's text, with the field location=file:line. Before logging starts the event goes nowhere.
void log_panic(const mirel_platform::PanicInfo& info);

// Installs the process-wide fatal-error hook: log_panic first, then the hook it replaced (the
// default report on standard error). Also routes failures that escape every thread body.
void install_panic_hook();

}  // namespace tarno_lib
