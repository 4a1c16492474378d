#pragma once
// The one way JSON text is read into a tree: a parse through the library's public event interface
// that refuses values nested deeper than a limit (a deep tree would overflow the stack when it is
// copied or read), and reports a failure with its place in the text. Also the descriptions of a
// value that the readers of records and command arguments put into their mismatch texts.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "mirel_platform/result.h"

namespace mirel_platform::json {

// Arrays and objects may nest this deep; one level more is refused.
inline constexpr std::size_t kMaxDepth = 64;

// A look at each value as the parse meets it: its depth (0 for the whole text) and the value, an
// empty one for an array or object just opened. A text answers the cause that refuses the document.
using ValueCheck = std::function<std::optional<std::string>(std::size_t depth, const nlohmann::json& value)>;

struct ParseOptions {
  std::size_t max_depth = kMaxDepth;
  ValueCheck check;
};

// The error reads "<cause> at line L column C" (lines and columns count from 1); a value nested too
// deeply gives the cause "recursion limit exceeded", a value the check refuses its cause at the
// value's first character.
Result<nlohmann::json> parse(std::string_view text, const ParseOptions& options = {});
// The same, keeping every object's keys in the order of the text.
Result<nlohmann::ordered_json> parse_ordered(std::string_view text, const ParseOptions& options = {});

// How a mismatch names the value found: "null", "boolean `true`", "integer `7`", "floating point
// `1.5`", "string \"x\"", "sequence", "map". `format_float` writes the digits of a fraction (the
// default keeps a decimal point: 60.0 reads "60.0").
std::string describe(const nlohmann::json& value, std::string (*format_float)(double) = nullptr);

// "invalid type: <describe>, expected <expected>"
std::string invalid_type(const nlohmann::json& found, std::string_view expected);
// "invalid value: <describe>, expected <expected>"
std::string invalid_value(const nlohmann::json& found, std::string_view expected);

}  // namespace mirel_platform::json
