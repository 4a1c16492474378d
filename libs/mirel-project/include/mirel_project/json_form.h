#pragma once
// A record's JSON form, declared once beside the record: its name in error texts and its fields in
// the order of the document's keys, each with the member it holds and whether a document may leave
// it out; the names of an enumeration's values; the names of a variant record's alternatives. The
// document's reader and writer (src/record_reader.cpp, src/record_writer.h) both walk these lists,
// so every field read is written, at the same place; a new field is one line of its record's list.

#include <array>
#include <cstddef>
#include <string_view>
#include <tuple>

namespace mirel_project {

// An optional key keeps the default the record holds; `required_in_array` is optional by key and
// required by position.
enum class Presence { optional, required, required_in_array };

template <class Record, class Member>
struct JsonField {
  // Empty for the content of a newtype alternative, which is the member itself.
  std::string_view key;
  Member Record::*member;
  Presence presence;
  // A nested record's name in error texts where it is not its type's (a crop is a Rect).
  std::string_view record_name = {};
};

template <class Record, class Member>
constexpr JsonField<Record, Member> required_key(std::string_view key, Member Record::*member,
                                                 std::string_view record_name = {}) {
  return {key, member, Presence::required, record_name};
}
template <class Record, class Member>
constexpr JsonField<Record, Member> optional_key(std::string_view key, Member Record::*member,
                                                 std::string_view record_name = {}) {
  return {key, member, Presence::optional, record_name};
}
template <class Record, class Member>
constexpr JsonField<Record, Member> required_in_array_key(std::string_view key, Member Record::*member) {
  return {key, member, Presence::required_in_array};
}
// The one member of a newtype alternative: {"Solid": <the colour>}.
template <class Record, class Member>
constexpr JsonField<Record, Member> newtype_of(Member Record::*member) {
  return {{}, member, Presence::required};
}

// A record's form: its name in error texts, then its fields in the order of the document's keys.
// A record without fields is a unit alternative of a variant record, written as its bare name.
template <class Record, class... Fields>
struct RecordForm {
  std::string_view name;
  std::tuple<Fields...> fields;
};
template <class Record, class... Fields>
constexpr RecordForm<Record, Fields...> record_form(std::string_view name, Fields... fields) {
  return {name, std::tuple<Fields...>{fields...}};
}

// A variant record's form: the member that holds its std::variant, and the names of the
// alternatives in the variant's order. Written {"Name": content}, or "Name" for a unit alternative.
template <class Member, std::size_t N>
struct VariantForm {
  Member value;
  std::array<std::string_view, N> names;
};
template <class Member, class... Names>
constexpr VariantForm<Member, sizeof...(Names)> variant_form(Member value, Names... names) {
  return {value, {std::string_view(names)...}};
}

// The names of an enumeration's values, in the order of its values.
template <class... Names>
constexpr std::array<std::string_view, sizeof...(Names)> names_of(Names... names) {
  return {std::string_view(names)...};
}

// What a type without a form has.
struct NoJsonForm {};

// Specialised beside each record, variant record and enumeration of the document.
template <class Record>
inline constexpr NoJsonForm json_form{};
template <class Record>
inline constexpr NoJsonForm json_variant{};
template <class Enum>
inline constexpr NoJsonForm json_names{};

}  // namespace mirel_project
