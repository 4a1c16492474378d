#pragma once

#include <functional>

#include "mirel_desktop/builder.h"
#include "tarno_lib/engine.h"

namespace tarno_lib {

// Runs on the UI thread after a successful set-up, before the event loop starts (check programs add
// their own managed states here).
using AfterSetup = std::function<void(mirel_desktop::AppHandle&)>;

// Adds the registrations in their order: single-instance guard, opener, dialog, process, updater,
// the window-event listener, the set-up step and the command handler.
void register_app(mirel_desktop::Builder& builder, EngineFactory engine_factory = nullptr,
                  AfterSetup after_setup = nullptr);

// The application's entry: prepares the process, builds the application and runs its event loop.
// Ends the process with the loop's exit code (0), or 101 after a fatal error on the UI thread.
[[noreturn]] void run(EngineFactory engine_factory, AfterSetup after_setup = nullptr);

}  // namespace tarno_lib
