#pragma once
// Readers of a call's named arguments. Each answers the argument error on a missing or mistyped key:
// "invalid args `KEY` for command `NAME`: REASON".

#include <cstdint>
#include <string>
#include <string_view>

#include "mirel_desktop/invoke.h"
#include "mirel_platform/result.h"

namespace tarno_lib::commands {

// Any JSON number, as f64.
mirel_platform::Result<double> read_number(const mirel_desktop::Invoke& call, std::string_view key);
// A JSON integer without fraction or exponent, 0 to 4294967295.
mirel_platform::Result<uint32_t> read_id(const mirel_desktop::Invoke& call, std::string_view key);
// A JSON integer within i32.
mirel_platform::Result<int32_t> read_i32(const mirel_desktop::Invoke& call, std::string_view key);
mirel_platform::Result<std::string> read_text(const mirel_desktop::Invoke& call, std::string_view key);

std::string argument_error(std::string_view command, std::string_view key, std::string_view reason);

}  // namespace tarno_lib::commands
