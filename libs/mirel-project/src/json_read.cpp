#include "json_read.h"

#include <cmath>
#include <limits>

#include "mirel_platform/json.h"
#include "mirel_platform/try.h"
#include "mirel_project/json_writer.h"

namespace mirel_project::json_read {

std::string describe(const Json& value) { return mirel_platform::json::describe(value, format_f64); }

std::unexpected<std::string> type_error(const Json& found, std::string_view expected) {
  return mirel_platform::fail("invalid type: {}, expected {}", describe(found), expected);
}

std::unexpected<std::string> missing_field(std::string_view key) {
  return mirel_platform::fail("missing field `{}`", key);
}

std::unexpected<std::string> invalid_length(std::size_t length, std::string_view expected) {
  return mirel_platform::fail("invalid length {}, expected {}", length, expected);
}

std::unexpected<std::string> too_long(std::size_t length, std::size_t allowed, Dialect dialect) {
  if (dialect == Dialect::paste)
    return mirel_platform::fail("invalid length {}, expected {} elements in sequence", length, allowed);
  return invalid_length(length, "fewer elements in array");
}

std::unexpected<std::string> unknown_variant(std::string_view name, std::span<const std::string_view> names) {
  std::string text = "unknown variant `";
  text.append(name).append("`, expected ");
  if (names.size() == 2) {
    text.append("`").append(names[0]).append("` or `").append(names[1]).append("`");
  } else {
    if (names.size() > 2) text.append("one of ");
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i > 0) text.append(", ");
      text.append("`").append(names[i]).append("`");
    }
  }
  return std::unexpected(std::move(text));
}

namespace {

bool number_as_f64(const Json& v, double& out) {
  switch (v.type()) {
    case Json::value_t::number_float:
      out = v.get<double>();
      return true;
    case Json::value_t::number_integer:
      out = static_cast<double>(v.get<std::int64_t>());
      return true;
    case Json::value_t::number_unsigned:
      out = static_cast<double>(v.get<std::uint64_t>());
      return true;
    default:
      return false;
  }
}

}  // namespace

// Every number of a record is finite: one that is not would be saved as null and never load again.
Status read_f64(const Json& v, double& out) {
  double read = 0.0;
  if (!number_as_f64(v, read)) return type_error(v, "f64");
  if (!std::isfinite(read)) return mirel_platform::fail("invalid value: {}, expected a finite f64", describe(v));
  out = read;
  return {};
}

Status read_f32(const Json& v, float& out) {
  double wide = 0.0;
  if (!number_as_f64(v, wide)) return type_error(v, "f32");
  const auto narrow = static_cast<float>(wide);
  // Also a finite number that only fits f32 as infinity.
  if (!std::isfinite(narrow)) return mirel_platform::fail("invalid value: {}, expected f32", describe(v));
  out = narrow;
  return {};
}

Status read_u32(const Json& v, std::uint32_t& out) {
  // A parsed document holds non-negative integers as unsigned; a value built in code may hold
  // them as signed.
  if (v.is_number_integer()) {
    const bool in_range =
        v.is_number_unsigned()
            ? v.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max()
            : v.get<std::int64_t>() >= 0 && v.get<std::int64_t>() <= std::numeric_limits<std::uint32_t>::max();
    if (!in_range) return mirel_platform::fail("invalid value: {}, expected u32", describe(v));
    out = static_cast<std::uint32_t>(v.is_number_unsigned() ? v.get<std::uint64_t>()
                                                            : static_cast<std::uint64_t>(v.get<std::int64_t>()));
    return {};
  }
  return type_error(v, "u32");
}

Status read_bool(const Json& v, bool& out) {
  if (!v.is_boolean()) return type_error(v, "a boolean");
  out = v.get<bool>();
  return {};
}

Status read_string(const Json& v, std::string& out) {
  if (!v.is_string()) return type_error(v, "a string");
  out = v.get_ref<const std::string&>();
  return {};
}

Status read_point(const Json& v, Point& out, Dialect dialect) {
  static constexpr std::string_view kExpected = "a sequence of 2 f64 values";
  if (!v.is_array()) return type_error(v, kExpected);
  const auto& items = v.get_ref<const Json::array_t&>();
  double* slots[2] = {&out.x, &out.y};
  for (std::size_t i = 0; i < 2; ++i) {
    if (i >= items.size()) return invalid_length(items.size(), kExpected);
    if (auto s = read_f64(items[i], *slots[i]); !s) return s;
  }
  if (items.size() > 2) return too_long(items.size(), 2, dialect);
  return {};
}

Result<EnumValue> read_enum_value(const Json& v) {
  if (v.is_string()) return EnumValue{v.get_ref<const std::string&>(), nullptr};
  if (v.is_object()) {
    if (v.size() != 1) return mirel_platform::fail_text("invalid value: map, expected map with a single key");
    auto it = v.begin();
    return EnumValue{it.key(), &it.value()};
  }
  return type_error(v, "string or map");
}

Result<std::size_t> read_unit_variant(const Json& v, std::span<const std::string_view> names, Dialect dialect) {
  auto ev = TRY(read_enum_value(v));
  std::size_t index = 0;
  while (index < names.size() && names[index] != ev.name) ++index;
  if (index == names.size()) return unknown_variant(ev.name, names);
  const Json* content = ev.content;
  if (content != nullptr && !content->is_null()) {
    const bool empty_object = content->is_object() && content->empty();
    if (!(dialect == Dialect::paste && empty_object)) return type_error(*content, "unit");
  }
  return index;
}

}  // namespace mirel_project::json_read
