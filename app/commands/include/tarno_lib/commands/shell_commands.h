#pragma once
// The shell's own commands that never touch the engine: preferences, window and display lists, the
// teleprompter window.

#include "mirel_desktop/invoke.h"

namespace tarno_lib::commands {

void get_pref(mirel_desktop::Invoke&& call);
void set_pref(mirel_desktop::Invoke&& call);
void list_displays(mirel_desktop::Invoke&& call);
void list_windows(mirel_desktop::Invoke&& call);
void open_teleprompter(mirel_desktop::Invoke&& call);
void close_teleprompter(mirel_desktop::Invoke&& call);

}  // namespace tarno_lib::commands
