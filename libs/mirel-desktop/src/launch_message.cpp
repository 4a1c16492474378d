#include "launch_message.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include "mirel_platform/json.h"
#include "mirel_platform/log.h"

namespace mirel_desktop {
namespace {
constexpr const char* kLogTarget = "mirel_desktop::single_instance";
}

std::string read_launch_text(int fd, size_t max_bytes, std::chrono::milliseconds timeout) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + timeout;
  std::string text;
  char buffer[4096];
  while (text.size() < max_bytes) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      MLOG_WARN(kLogTarget, "a second launch sent no complete message in time");
      break;
    }
    pollfd ready{fd, POLLIN, 0};
    const int polled = ::poll(&ready, 1, int(left));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) continue;  // the deadline check above ends the loop
    const ssize_t n = ::recv(fd, buffer, std::min(sizeof buffer, max_bytes - text.size()), MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    text.append(buffer, size_t(n));
  }
  return text;
}

std::optional<LaunchMessage> parse_launch_message(std::string_view text) {
  LaunchMessage message;
  auto parsed = mirel_platform::json::parse(text);
  auto malformed = [&](std::string_view why) -> std::optional<LaunchMessage> {
    MLOG_WARN(kLogTarget, "malformed second-launch message ({}); ignored", why);
    return std::nullopt;
  };
  if (!parsed) return malformed(parsed.error());
  if (!parsed->is_object()) return malformed("not an object");
  if (auto args = parsed->find("args"); args != parsed->end() && !args->is_null()) {
    if (!args->is_array()) return malformed("args is not a list");
    for (const auto& arg : *args) {
      if (!arg.is_string()) return malformed("an argument is not a text");
      message.args.push_back(arg.get<std::string>());
    }
  }
  if (auto cwd = parsed->find("cwd"); cwd != parsed->end() && !cwd->is_null()) {
    if (!cwd->is_string()) return malformed("cwd is not a text");
    message.cwd = cwd->get<std::string>();
  }
  return message;
}

}  // namespace mirel_desktop
