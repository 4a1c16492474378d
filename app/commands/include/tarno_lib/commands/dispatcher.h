#pragma once
// The command dispatcher: the one handler of every application command a page calls. It picks the
// handler from the name alone (length, then an exact byte comparison) and moves the call into it.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "mirel_desktop/invoke.h"

namespace tarno_lib::commands {

enum class CommandKind { Wrapper, Task, Inline };

using CommandBody = void (*)(mirel_desktop::Invoke&& call);

struct CommandEntry {
  std::string_view name;
  CommandKind kind;
  CommandBody body;
};

// The 125 commands.
std::span<const CommandEntry> command_table();
// The entry of `name`; none when the name is not in the table.
const CommandEntry* find_command(std::string_view name);

// True when a handler took the call (it has answered, or its task will); false when the name is not
// in the table: nothing was answered and the layer answers "Command NAME not found".
bool dispatch_command(mirel_desktop::Invoke call);

// Runs `task` on the shared asynchronous runtime, created on first use.
void spawn_task(std::function<void()> task);
// Replaces how tasks are spawned (tests); an empty function restores the shared runtime.
void set_task_spawner(std::function<void(std::function<void()>)> spawner);

// The answer of a command whose subsystem is not part of this build.
std::string not_available_text(std::string_view command);

}  // namespace tarno_lib::commands
