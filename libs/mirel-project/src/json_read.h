#pragma once
// The reading rules shared by every record: what was found, the error texts, scalars, points,
// lists, enumerations, and records read by key or by position.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "mirel_platform/result.h"
#include "mirel_platform/try.h"
#include "mirel_project/json_form.h"
#include "mirel_project/style.h"

namespace mirel_project::json_read {

using Json = nlohmann::json;
using mirel_platform::Result;
using mirel_platform::Status;

// The document reads over-long arrays as "fewer elements in array"; paste items as
// "M elements in sequence", and accept {} as the content of a unit variant.
enum class Dialect { document, paste };

// "null", "boolean `true`", "integer `7`", "floating point `1.5`", "string \"x\"", "sequence", "map".
std::string describe(const Json& value);

std::unexpected<std::string> type_error(const Json& found, std::string_view expected);
std::unexpected<std::string> missing_field(std::string_view key);
std::unexpected<std::string> invalid_length(std::size_t length, std::string_view expected);
std::unexpected<std::string> too_long(std::size_t length, std::size_t allowed, Dialect dialect);
std::unexpected<std::string> unknown_variant(std::string_view name, std::span<const std::string_view> names);

Status read_f64(const Json& v, double& out);
Status read_f32(const Json& v, float& out);
Status read_u32(const Json& v, std::uint32_t& out);
Status read_bool(const Json& v, bool& out);
Status read_string(const Json& v, std::string& out);
Status read_point(const Json& v, Point& out, Dialect dialect);

// A name and its content; `content` is null for the bare-string form.
struct EnumValue {
  std::string_view name;
  const Json* content = nullptr;
};
Result<EnumValue> read_enum_value(const Json& v);

// A variant without content: the name, then the content must be absent or null ({} too for paste).
Result<std::size_t> read_unit_variant(const Json& v, std::span<const std::string_view> names, Dialect dialect);

template <class E, std::size_t N>
Status read_unit_enum(const Json& v, E& out, const std::array<std::string_view, N>& names, Dialect dialect) {
  auto index = TRY(read_unit_variant(v, names, dialect));
  out = static_cast<E>(index);
  return {};
}

template <class T, class F>
Status read_list(const Json& v, std::vector<T>& out, F&& read_element) {
  if (!v.is_array()) return type_error(v, "a sequence");
  const auto& items = v.get_ref<const Json::array_t&>();
  out.clear();
  out.reserve(items.size());
  for (const Json& item : items) {
    T element{};
    if (auto s = read_element(item, element); !s) return s;
    out.push_back(std::move(element));
  }
  return {};
}

// One key of a record's reader: the key, whether it may be left out, and the reader of its member.
template <class T>
struct FieldReader {
  std::string_view key;
  Presence presence;
  Status (*read)(const Json&, T&, Dialect);
};

// The array form on a run of elements (a paste item's values after its kind word).
template <class T, std::size_t N>
Status read_record_elements(std::span<const Json> items, T& out, std::string_view name,
                            const std::array<FieldReader<T>, N>& fields, Dialect dialect) {
  for (std::size_t i = 0; i < N; ++i) {
    if (i < items.size()) {
      if (auto s = fields[i].read(items[i], out, dialect); !s) return s;
    } else if (fields[i].presence != Presence::optional) {
      return invalid_length(
          i, std::string("struct ").append(name).append(" with ").append(std::to_string(N)).append(" elements"));
    }
  }
  if (items.size() > N) return too_long(items.size(), N, dialect);
  return {};
}

// Reads a record into `out`, which holds the defaults. An object is read by key (members in byte
// order, unknown keys skipped unexamined, required keys tested in order afterwards); an array by
// position; anything else is a type error against "struct <name>".
template <class T, std::size_t N>
Status read_record(const Json& v, T& out, std::string_view name, const std::array<FieldReader<T>, N>& fields,
                   Dialect dialect) {
  static_assert(N <= 32);
  if (v.is_object()) {
    std::uint32_t seen = 0;
    for (auto it = v.begin(); it != v.end(); ++it) {
      const std::string& key = it.key();
      for (std::size_t i = 0; i < N; ++i) {
        if (fields[i].key == key) {
          if (auto s = fields[i].read(it.value(), out, dialect); !s) return s;
          seen |= 1u << i;
          break;
        }
      }
    }
    for (std::size_t i = 0; i < N; ++i)
      if (fields[i].presence == Presence::required && !(seen & (1u << i))) return missing_field(fields[i].key);
    return {};
  }
  if (v.is_array()) {
    const auto& items = v.get_ref<const Json::array_t&>();
    return read_record_elements(std::span<const Json>(items), out, name, fields, dialect);
  }
  return type_error(v, std::string("struct ").append(name));
}

}  // namespace mirel_project::json_read
