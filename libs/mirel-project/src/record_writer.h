#pragma once
// The writer of the document's records, in either layout of JsonWriter: each record by the field
// list of its JSON form (mirel_project/json_form.h), so it writes what the reader reads.

#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

#include "member_kind.h"
#include "mirel_project/json_writer.h"
#include "mirel_project/project.h"

namespace mirel_project::record_writer {

template <class V>
void write_value(JsonWriter& w, const V& value);

// An object of the record's fields, in the order of its JSON form.
template <class T>
void write_record(JsonWriter& w, const T& record) {
  w.begin_object();
  std::apply([&](const auto&... field) { ((w.key(field.key), write_value(w, record.*field.member)), ...); },
             json_form<T>.fields);
  w.end_object();
}

// "Name" for a unit alternative, else {"Name": content}.
template <class R>
void write_variant(JsonWriter& w, const R& record) {
  const auto& value = record.*json_variant<R>.value;
  const std::string_view name = json_variant<R>.names[value.index()];
  std::visit(
      [&]<class A>(const A& alternative) {
        constexpr auto& fields = json_form<A>.fields;
        if constexpr (member_kind::kIsUnit<A>) {
          w.value_string(name);
        } else {
          w.begin_object();
          w.key(name);
          if constexpr (member_kind::kIsNewtype<A>)
            write_value(w, alternative.*std::get<0>(fields).member);
          else
            write_record(w, alternative);
          w.end_object();
        }
      },
      value);
}

// A value in its field's own width (f64, f32, u32), a flag, a text, a point as [x, y], an
// enumeration by name, a list, a record or null, a variant record or a record.
template <class V>
void write_value(JsonWriter& w, const V& value) {
  if constexpr (std::is_same_v<V, double>) {
    w.value_f64(value);
  } else if constexpr (std::is_same_v<V, float>) {
    w.value_f32(value);
  } else if constexpr (std::is_same_v<V, std::uint32_t>) {
    w.value_u32(value);
  } else if constexpr (std::is_same_v<V, bool>) {
    w.value_bool(value);
  } else if constexpr (std::is_same_v<V, std::string>) {
    w.value_string(value);
  } else if constexpr (std::is_same_v<V, Point>) {
    w.begin_array();
    w.value_f64(value.x);
    w.value_f64(value.y);
    w.end_array();
  } else if constexpr (std::is_enum_v<V>) {
    w.value_string(json_names<V>[static_cast<std::size_t>(value)]);
  } else if constexpr (member_kind::kIsVector<V>) {
    w.begin_array();
    for (const auto& item : value) write_value(w, item);
    w.end_array();
  } else if constexpr (member_kind::kIsOptional<V>) {
    if (value)
      write_value(w, *value);
    else
      w.value_null();
  } else if constexpr (member_kind::kIsVariantRecord<V>) {
    write_variant(w, value);
  } else {
    write_record(w, value);
  }
}

}  // namespace mirel_project::record_writer
