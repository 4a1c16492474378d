#pragma once
// The project's one error convention: failures are returned, never thrown across a module
// boundary, as an expected value whose error is the exact text the user or the page sees.

#include <expected>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include <fmt/format.h>

namespace mirel_platform {

template <class T>
using Result = std::expected<T, std::string>;

// Result<void> reads better as Status at call sites that only succeed or fail.
using Status = std::expected<void, std::string>;

// fail("open {}: {}", path, why) builds the error side of any Result.
template <class... Args>
[[nodiscard]] std::unexpected<std::string> fail(fmt::format_string<Args...> text, Args&&... args) {
  return std::unexpected(fmt::format(text, std::forward<Args>(args)...));
}

[[nodiscard]] inline std::unexpected<std::string> fail_text(std::string text) {
  return std::unexpected(std::move(text));
}

// Prefixes the cause with what was being done: "audio init: " + cause.
[[nodiscard]] inline std::unexpected<std::string> fail_with(std::string_view context, const std::string& cause) {
  std::string text;
  text.reserve(context.size() + cause.size());
  text.append(context).append(cause);
  return std::unexpected(std::move(text));
}

// The error text of a failed errno-style call: "strerror text (os error N)".
std::string os_error_text(int errno_value);
// The same for a failed std::filesystem call; an error of another category gives its message.
std::string os_error_text(const std::error_code& error);

}  // namespace mirel_platform
