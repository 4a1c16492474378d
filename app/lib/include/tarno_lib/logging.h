#pragma once

#include <filesystem>
#include <string_view>

namespace tarno_lib {

inline constexpr const char* kLogTarget = "tarno_lib";
// The version in the start-up line: a constant of this library, not the application's version.
inline constexpr std::string_view kVersion = "1.0.0";
// The environment variable that replaces the built-in log filter.
inline constexpr const char* kLogFilterVariable = "TARNO_LOG";

// Sets up the process-wide log once (filter, daily file in `folder`, standard error) and writes the
// start-up line. Never fails: without a usable folder only the console output remains.
void init_logging(std::filesystem::path folder);

}  // namespace tarno_lib
