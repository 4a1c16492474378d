#include "tarno_lib/commands/args.h"

#include <limits>

#include <fmt/format.h>

namespace tarno_lib::commands {
namespace {

using mirel_platform::Result;

// How the JSON reader names an unexpected value.
std::string describe(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return fmt::format("boolean `{}`", value.get<bool>());
    case nlohmann::json::value_t::number_integer:
      return fmt::format("integer `{}`", value.get<int64_t>());
    case nlohmann::json::value_t::number_unsigned:
      return fmt::format("integer `{}`", value.get<uint64_t>());
    case nlohmann::json::value_t::number_float:
      return fmt::format("floating point `{}`", value.get<double>());
    case nlohmann::json::value_t::string:
      return fmt::format("string {}", value.dump());
    case nlohmann::json::value_t::array:
      return "sequence";
    default:
      return "map";
  }
}

Result<const nlohmann::json*> lookup(const mirel_desktop::Invoke& call, std::string_view key) {
  if (call.args.is_object()) {
    auto it = call.args.find(key);
    if (it != call.args.end()) return &*it;
  }
  return mirel_platform::fail_text(
      argument_error(call.command, key, fmt::format("command {} missing required key {}", call.command, key)));
}

template <class T>
Result<T> read_integer(const mirel_desktop::Invoke& call, std::string_view key, std::string_view expected) {
  auto value = lookup(call, key);
  if (!value) return std::unexpected(value.error());
  const nlohmann::json& v = **value;
  if (v.is_number_unsigned()) {
    uint64_t n = v.get<uint64_t>();
    if (n <= uint64_t(std::numeric_limits<T>::max())) return T(n);
  } else if (v.is_number_integer()) {
    int64_t n = v.get<int64_t>();
    if (n >= int64_t(std::numeric_limits<T>::min()) && n <= int64_t(std::numeric_limits<T>::max())) return T(n);
  } else {
    return mirel_platform::fail_text(
        argument_error(call.command, key, fmt::format("invalid type: {}, expected {}", describe(v), expected)));
  }
  return mirel_platform::fail_text(
      argument_error(call.command, key, fmt::format("invalid value: {}, expected {}", describe(v), expected)));
}

}  // namespace

std::string argument_error(std::string_view command, std::string_view key, std::string_view reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

Result<double> read_number(const mirel_desktop::Invoke& call, std::string_view key) {
  auto value = lookup(call, key);
  if (!value) return std::unexpected(value.error());
  if (!(*value)->is_number()) {
    return mirel_platform::fail_text(
        argument_error(call.command, key, fmt::format("invalid type: {}, expected f64", describe(**value))));
  }
  return (*value)->get<double>();
}

Result<uint32_t> read_id(const mirel_desktop::Invoke& call, std::string_view key) {
  return read_integer<uint32_t>(call, key, "u32");
}

Result<int32_t> read_i32(const mirel_desktop::Invoke& call, std::string_view key) {
  return read_integer<int32_t>(call, key, "i32");
}

Result<std::string> read_text(const mirel_desktop::Invoke& call, std::string_view key) {
  auto value = lookup(call, key);
  if (!value) return std::unexpected(value.error());
  if (!(*value)->is_string()) {
    return mirel_platform::fail_text(
        argument_error(call.command, key, fmt::format("invalid type: {}, expected a string", describe(**value))));
  }
  return (*value)->get<std::string>();
}

}  // namespace tarno_lib::commands
