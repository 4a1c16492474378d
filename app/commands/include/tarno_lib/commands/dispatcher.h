#pragma once
// The command dispatcher: the one handler of every application command a page calls. It finds the
// command by name in the table and moves the call into its wrapper, on the thread the index names
// (the UI thread, a task of the application's runtime, or its job pool).

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarno_lib/commands/kit.h"

namespace tarno_lib::commands {

// The 125 commands in the index's order, each with its wrapper.
std::span<const CommandEntry> command_table();
// The entry of `name`; none when the name is not in the table.
const CommandEntry* find_command(std::string_view name);
// What keeps the table from being complete: a name without a wrapper, a wrapper under a name the
// index lacks, a name registered twice. Empty when complete.
std::vector<std::string> table_problems();

// True when a wrapper took the call (it has answered, or its task will); false when the name is not
// in the table: nothing was answered and the framework answers "Command NAME not found". An async or
// blocking wrapper that ends with a fatal failure answers "command NAME failed: CAUSE".
bool dispatch_command(mirel_desktop::Invoke call);

}  // namespace tarno_lib::commands
