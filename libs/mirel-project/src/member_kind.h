#pragma once
// What kind of value a record's member holds, for the reader and the writer of the JSON forms.

#include <optional>
#include <vector>

#include "mirel_project/json_form.h"

namespace mirel_project::member_kind {

template <class T>
constexpr bool kIsVector = false;
template <class T>
constexpr bool kIsVector<std::vector<T>> = true;

template <class T>
constexpr bool kIsOptional = false;
template <class T>
constexpr bool kIsOptional<std::optional<T>> = true;

// A record whose value is one of several alternatives (json_variant).
template <class T>
constexpr bool kIsVariantRecord = requires {
  json_variant<T>.names;
};

// An alternative without fields, written as its bare name.
template <class T>
constexpr bool kIsUnit = std::tuple_size_v<std::remove_cvref_t<decltype(json_form<T>.fields)>> == 0;

// An alternative whose content is its one member's value.
template <class T>
constexpr bool kIsNewtype = !kIsUnit<T> && std::get<0>(json_form<T>.fields).key.empty();

}  // namespace mirel_project::member_kind
