#pragma once
// The message a later launch sends to the running instance: {"args": [text...], "cwd": text}.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirel_desktop {

struct LaunchMessage {
  std::vector<std::string> args;
  std::string cwd;
};

// Reads from `fd` until the sender closes, `max_bytes` arrived or `timeout` passed in all.
std::string read_launch_text(int fd, size_t max_bytes, std::chrono::milliseconds timeout);

// A malformed message (not JSON, not an object, `args` not a list of texts, `cwd` not a text) is
// none: it comes from no launch of the program, and is ignored with a warning.
std::optional<LaunchMessage> parse_launch_message(std::string_view text);

}  // namespace mirel_desktop
