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
// in the table: nothing was answered and the framework answers "Command NAME not found". A wrapper,
// or work it hands on, that ends with a failure (an exception) instead of answering answers
// command_failed_text: the exception's text where it is caught, "the task ended abnormally" when the
// work that held the call is gone. A reader's type error of a synchronous wrapper is left to the
// framework, which answers it as invalid arguments.
bool dispatch_command(mirel_desktop::Invoke call);

// "command NAME failed: CAUSE".
std::string command_failed_text(std::string_view name, std::string_view cause);

}  // namespace tarno_lib::commands
