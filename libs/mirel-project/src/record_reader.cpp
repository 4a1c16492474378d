#include "record_reader.h"

#include "member_kind.h"
#include "mirel_platform/try.h"

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace mirel_project::record_reader {
namespace {

using json_read::FieldReader;
using json_read::read_record;

using namespace member_kind;

// A value of any member type: scalars, points, enumerations, lists, nullable values, variant
// records and records. `record_name` names a record in error texts where it is not its type's.
template <class V>
Status read_value(const Json& v, V& out, Dialect d, std::string_view record_name = {});

// The reader table of a record, made from its JSON form: one entry a key, in the form's order.
template <class T>
struct RecordReader {
  static constexpr auto& kFields = json_form<T>.fields;
  static constexpr std::size_t kCount = std::tuple_size_v<std::remove_cvref_t<decltype(kFields)>>;

  template <std::size_t I>
  static Status read_field(const Json& v, T& out, Dialect d) {
    constexpr auto field = std::get<I>(kFields);
    return read_value(v, out.*field.member, d, field.record_name);
  }

  static constexpr auto kTable = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<FieldReader<T>, kCount>{
        FieldReader<T>{std::get<I>(kFields).key, std::get<I>(kFields).presence, &read_field<I>}...};
  }
  (std::make_index_sequence<kCount>{});
};

template <class T>
Status read_record_of(const Json& v, T& out, Dialect d, std::string_view name = {}) {
  return read_record(v, out, name.empty() ? json_form<T>.name : name, RecordReader<T>::kTable, d);
}

// One alternative of a variant record from its content (null when the name came alone): a unit
// alternative takes none, a newtype one its member's value, a struct one an object of its fields.
template <class A, class V>
Status read_alternative(const Json* content, V& value, Dialect d) {
  constexpr auto& fields = json_form<A>.fields;
  if constexpr (kIsUnit<A>) {
    if (content != nullptr && !content->is_null()) return json_read::type_error(*content, "unit");
    value = A{};
    return {};
  } else if constexpr (kIsNewtype<A>) {
    if (content == nullptr) return mirel_platform::fail_text("invalid type: unit variant, expected newtype variant");
    A alternative;
    if (auto s = read_value(*content, alternative.*std::get<0>(fields).member, d); !s) return s;
    value = std::move(alternative);
    return {};
  } else {
    if (content == nullptr) return mirel_platform::fail_text("invalid type: unit variant, expected struct variant");
    if (!content->is_object()) return json_read::type_error(*content, "struct variant");
    A alternative;
    if (auto s = read_record_of(*content, alternative, d); !s) return s;
    value = std::move(alternative);
    return {};
  }
}

template <class V, std::size_t... I>
Status read_alternative_at(std::size_t index, const Json* content, V& value, Dialect d, std::index_sequence<I...>) {
  Status read;
  ((index == I ? (read = read_alternative<std::variant_alternative_t<I, V>>(content, value, d), 0) : 0), ...);
  return read;
}

// A variant record: its alternative's name, alone or as the one key of an object over its content.
template <class R>
Status read_variant(const Json& v, R& out, Dialect d) {
  constexpr auto& names = json_variant<R>.names;
  auto ev = TRY(json_read::read_enum_value(v));
  std::size_t index = 0;
  while (index < names.size() && names[index] != ev.name) ++index;
  if (index == names.size()) return json_read::unknown_variant(ev.name, names);
  auto& value = out.*json_variant<R>.value;
  using Variant = std::remove_cvref_t<decltype(value)>;
  return read_alternative_at(index, ev.content, value, d, std::make_index_sequence<std::variant_size_v<Variant>>{});
}

template <class V>
Status read_value(const Json& v, V& out, Dialect d, std::string_view record_name) {
  if constexpr (std::is_same_v<V, double>) {
    return json_read::read_f64(v, out);
  } else if constexpr (std::is_same_v<V, float>) {
    return json_read::read_f32(v, out);
  } else if constexpr (std::is_same_v<V, std::uint32_t>) {
    return json_read::read_u32(v, out);
  } else if constexpr (std::is_same_v<V, bool>) {
    return json_read::read_bool(v, out);
  } else if constexpr (std::is_same_v<V, std::string>) {
    return json_read::read_string(v, out);
  } else if constexpr (std::is_same_v<V, Point>) {
    return json_read::read_point(v, out, d);
  } else if constexpr (std::is_enum_v<V>) {
    return json_read::read_unit_enum(v, out, json_names<V>, d);
  } else if constexpr (kIsVector<V>) {
    return json_read::read_list(v, out, [&](const Json& item, typename V::value_type& element) {
      return read_value(item, element, d, record_name);
    });
  } else if constexpr (kIsOptional<V>) {
    if (v.is_null()) {
      out.reset();
      return {};
    }
    typename V::value_type value{};
    if (auto s = read_value(v, value, d, record_name); !s) return s;
    out = std::move(value);
    return {};
  } else if constexpr (kIsVariantRecord<V>) {
    return read_variant(v, out, d);
  } else {
    return read_record_of(v, out, d, record_name);
  }
}

// The array form on a run of elements (a paste item's values after its kind word).
template <class T>
Status read_elements(std::span<const Json> items, T& out, Dialect d) {
  return json_read::read_record_elements(items, out, json_form<T>.name, RecordReader<T>::kTable, d);
}

constexpr Dialect kDoc = Dialect::document;

}  // namespace

Status read_project(const Json& v, Project& out) {
  out = Project{};
  return read_record_of(v, out, kDoc);
}

Status read_text_annotation(const Json& v, TextAnnotation& out, Dialect d) { return read_record_of(v, out, d); }
Status read_arrow_annotation(const Json& v, ArrowAnnotation& out, Dialect d) { return read_record_of(v, out, d); }
Status read_highlight_box(const Json& v, HighlightBox& out, Dialect d) { return read_record_of(v, out, d); }
Status read_stroke_annotation(const Json& v, StrokeAnnotation& out, Dialect d) { return read_record_of(v, out, d); }

Status read_text_annotation_elements(std::span<const Json> items, TextAnnotation& out, Dialect d) {
  return read_elements(items, out, d);
}
Status read_arrow_annotation_elements(std::span<const Json> items, ArrowAnnotation& out, Dialect d) {
  return read_elements(items, out, d);
}
Status read_highlight_box_elements(std::span<const Json> items, HighlightBox& out, Dialect d) {
  return read_elements(items, out, d);
}
Status read_stroke_annotation_elements(std::span<const Json> items, StrokeAnnotation& out, Dialect d) {
  return read_elements(items, out, d);
}

Status read_color_record(const Json& v, Color& out) { return read_record_of(v, out, kDoc); }
Status read_cursor_style(const Json& v, CursorStyle& out) { return read_record_of(v, out, kDoc); }
Status read_camera_overlay(const Json& v, CameraOverlay& out) { return read_record_of(v, out, kDoc); }
Status read_caption_style(const Json& v, CaptionStyle& out) { return read_record_of(v, out, kDoc); }

Status read_aspect(const Json& v, Aspect& out) { return read_value(v, out, kDoc); }
Status read_camera_shape(const Json& v, CameraShape& out) { return read_value(v, out, kDoc); }
Status read_camera_corner(const Json& v, CameraCorner& out) { return read_value(v, out, kDoc); }
Status read_caption_position(const Json& v, CaptionPosition& out) { return read_value(v, out, kDoc); }

}  // namespace mirel_project::record_reader
