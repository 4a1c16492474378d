#pragma once
// Reading the records of a service's answer: a record is a JSON object whose unlisted keys are
// ignored, or the positional array of its fields in their order.

#include <cstddef>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tarno_lib::ai {

class JsonRecord {
 public:
  // None when the value is neither an object nor an array of at most `field_count` elements.
  static std::optional<JsonRecord> of(const nlohmann::json& value, size_t field_count) {
    if (value.is_object() || (value.is_array() && value.size() <= field_count)) return JsonRecord(value);
    return std::nullopt;
  }

  // The field by its key or its position; null when it is absent.
  const nlohmann::json* field(std::string_view key, size_t position) const {
    if (m_value.is_object()) {
      auto it = m_value.find(key);
      return it == m_value.end() ? nullptr : &*it;
    }
    return position < m_value.size() ? &m_value[position] : nullptr;
  }

 private:
  explicit JsonRecord(const nlohmann::json& value) : m_value(value) {}
  const nlohmann::json& m_value;
};

}  // namespace tarno_lib::ai
