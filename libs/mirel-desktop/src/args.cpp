#include "mirel_desktop/args.h"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "mirel_platform/json.h"
#include "mirel_platform/try.h"

namespace mirel_desktop {
namespace {

using mirel_platform::fail_text;
using mirel_platform::Result;
using mirel_platform::json::invalid_type;
using mirel_platform::json::invalid_value;

constexpr const char* kNotFinite = "invalid value: a number out of range, expected a finite number";

// A JSON integer (never a number written with a fraction or exponent) within [min, max].
template <class T>
Result<T> bounded_integer(const nlohmann::json& v, std::string_view expected) {
  if (v.is_number_unsigned()) {
    const uint64_t n = v.get<uint64_t>();
    if (n <= uint64_t(std::numeric_limits<T>::max())) return T(n);
  } else if (v.is_number_integer()) {
    const int64_t n = v.get<int64_t>();
    if constexpr (std::is_signed_v<T>) {
      if (n >= int64_t(std::numeric_limits<T>::min()) && n <= int64_t(std::numeric_limits<T>::max())) return T(n);
    } else {
      if (n >= 0 && uint64_t(n) <= uint64_t(std::numeric_limits<T>::max())) return T(n);
    }
  } else {
    return fail_text(invalid_type(v, expected));
  }
  return fail_text(invalid_value(v, expected));
}

}  // namespace

std::string argument_error(std::string_view command, std::string_view key, std::string_view cause) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, cause);
}

const nlohmann::json* find_argument(const Invoke& call, std::string_view key) {
  if (!call.args.is_object()) return nullptr;
  auto it = call.args.find(key);
  return it == call.args.end() ? nullptr : &*it;
}

std::unexpected<std::string> missing_argument(const Invoke& call, std::string_view key) {
  if (call.bytes_payload) {
    return fail_text(
        argument_error(call.command, key,
                       fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                                   call.command, key)));
  }
  return fail_text(
      argument_error(call.command, key, fmt::format("command {} missing required key {}", call.command, key)));
}

namespace value {

Result<std::string> text(const nlohmann::json& v) {
  if (!v.is_string()) return fail_text(invalid_type(v, "a string"));
  return v.get<std::string>();
}

Result<bool> flag(const nlohmann::json& v) {
  if (!v.is_boolean()) return fail_text(invalid_type(v, "a boolean"));
  return v.get<bool>();
}

// Numbers a command reads are finite: NaN and infinity (and an f32 beyond its range) are refused.
Result<double> number(const nlohmann::json& v) {
  if (!v.is_number()) return fail_text(invalid_type(v, "f64"));
  const double read = v.get<double>();
  if (!std::isfinite(read)) return fail_text(kNotFinite);
  return read;
}

Result<float> single(const nlohmann::json& v) {
  if (!v.is_number()) return fail_text(invalid_type(v, "f32"));
  const auto narrow = static_cast<float>(v.get<double>());
  if (!std::isfinite(narrow)) return fail_text(kNotFinite);
  return narrow;
}

Result<uint32_t> integer(const nlohmann::json& v) { return bounded_integer<uint32_t>(v, "u32"); }
Result<uint8_t> small_integer(const nlohmann::json& v) { return bounded_integer<uint8_t>(v, "u8"); }
Result<int32_t> signed_integer(const nlohmann::json& v) { return bounded_integer<int32_t>(v, "i32"); }
Result<int64_t> signed_integer64(const nlohmann::json& v) { return bounded_integer<int64_t>(v, "i64"); }
Result<size_t> index(const nlohmann::json& v) { return bounded_integer<size_t>(v, "usize"); }

Result<std::vector<std::pair<double, double>>> points(const nlohmann::json& v) {
  if (!v.is_array()) return fail_text(invalid_type(v, "a sequence"));
  std::vector<std::pair<double, double>> out;
  out.reserve(v.size());
  for (const auto& point : v) {
    if (!point.is_array()) return fail_text(invalid_type(point, "a tuple of size 2"));
    if (point.size() != 2) return fail_text(fmt::format("invalid length {}, expected a tuple of size 2", point.size()));
    auto x = TRY(number(point[0]));
    auto y = TRY(number(point[1]));
    out.emplace_back(x, y);
  }
  return out;
}

}  // namespace value
}  // namespace mirel_desktop
