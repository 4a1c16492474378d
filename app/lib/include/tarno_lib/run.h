#pragma once

#include "mirel_desktop/builder.h"
#include "tarno_lib/engine.h"

namespace tarno_lib {

// Adds the registrations in their order: single-instance guard, opener, dialog, process, updater,
// the window-event listener, the set-up step and the command handler.
void register_app(mirel_desktop::Builder& builder, EngineFactory engine_factory = nullptr);

// The application's entry: prepares the process, builds the application and runs its event loop.
// Ends the process with the loop's exit code (0), or 101 after a fatal error on the UI thread.
[[noreturn]] void run(EngineFactory engine_factory);

}  // namespace tarno_lib
