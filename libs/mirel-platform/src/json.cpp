#include "mirel_platform/json.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

namespace mirel_platform::json {
namespace {

// Builds the tree from the parser's events; refuses a value opened deeper than the limit.
template <class Json>
class TreeBuilder {
 public:
  TreeBuilder(Json& root, std::size_t max_depth) : m_root(root), m_max_depth(max_depth) {}

  bool null() { return put(nullptr); }
  bool boolean(bool v) { return put(v); }
  bool number_integer(typename Json::number_integer_t v) { return put(v); }
  bool number_unsigned(typename Json::number_unsigned_t v) { return put(v); }
  bool number_float(typename Json::number_float_t v, const typename Json::string_t&) { return put(v); }
  bool string(typename Json::string_t& v) { return put(std::move(v)); }
  bool binary(typename Json::binary_t& v) { return put(Json::binary(std::move(v))); }
  bool start_object(std::size_t) { return open(Json::object()); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(typename Json::string_t& k) {
    // A key given twice keeps the last value, as the library's own tree does.
    m_slot = &(*m_open.back())[k];
    return true;
  }

  template <class Exception>
  bool parse_error(std::size_t position, const std::string&, const Exception& ex) {
    m_position = position;
    m_message = ex.what();
    return false;
  }

  bool too_deep() const { return m_too_deep; }
  std::size_t position() const { return m_position; }
  const std::string& message() const { return m_message; }

 private:
  // The place the next value goes: the root, the end of the open array, or the slot of the last key.
  Json* place(Json value) {
    if (m_open.empty()) {
      m_root = std::move(value);
      return &m_root;
    }
    Json& parent = *m_open.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    *m_slot = std::move(value);
    return m_slot;
  }
  template <class V>
  bool put(V&& value) {
    place(Json(std::forward<V>(value)));
    return true;
  }
  bool open(Json container) {
    if (m_open.size() >= m_max_depth) {
      m_too_deep = true;
      return false;
    }
    m_open.push_back(place(std::move(container)));
    return true;
  }
  bool close() {
    m_open.pop_back();
    return true;
  }

  Json& m_root;
  std::size_t m_max_depth;
  std::vector<Json*> m_open;
  Json* m_slot = nullptr;
  bool m_too_deep = false;
  std::size_t m_position = 0;
  std::string m_message;
};

// The offset of the first bracket that opens a value deeper than `max_depth`, outside strings.
std::size_t deep_bracket_offset(std::string_view text, std::size_t max_depth) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > max_depth) return i;
    } else if (c == ']' || c == '}') {
      if (depth > 0) --depth;
    }
  }
  return text.size();
}

// The library's text without its "[json.exception...]" tag and its own position prefix.
std::string plain_message(std::string_view text) {
  if (auto tag_end = text.find("] "); tag_end != std::string_view::npos) text.remove_prefix(tag_end + 2);
  if (text.starts_with("parse error")) {
    if (auto colon = text.find(": "); colon != std::string_view::npos) text.remove_prefix(colon + 2);
  }
  return std::string(text);
}

std::unexpected<std::string> positioned(std::string_view text, std::size_t fault, std::string_view cause) {
  fault = std::min(fault, text.size());
  const std::string_view before = text.substr(0, fault);
  const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  const std::size_t newline = before.rfind('\n');
  const std::size_t line_start = newline == std::string_view::npos ? 0 : newline + 1;
  return fail("{} at line {} column {}", cause, line, fault - line_start + 1);
}

template <class Json>
Result<Json> parse_into(std::string_view text, ParseOptions options) {
  Json root;
  TreeBuilder<Json> builder(root, options.max_depth);
  if (Json::sax_parse(text, &builder)) return root;
  if (builder.too_deep()) {
    return positioned(text, deep_bracket_offset(text, options.max_depth), "recursion limit exceeded");
  }
  // The position counts characters read; the fault is the last one read.
  const std::size_t fault = builder.position() > 0 ? builder.position() - 1 : 0;
  return positioned(text, fault, plain_message(builder.message()));
}

std::string default_float(double value) {
  std::string digits = fmt::format("{}", value);
  if (digits.find_first_of(".eEn") == std::string::npos) digits += ".0";
  return digits;
}

}  // namespace

Result<nlohmann::json> parse(std::string_view text, ParseOptions options) {
  return parse_into<nlohmann::json>(text, options);
}

Result<nlohmann::ordered_json> parse_ordered(std::string_view text, ParseOptions options) {
  return parse_into<nlohmann::ordered_json>(text, options);
}

std::string describe(const nlohmann::json& value, std::string (*format_float)(double)) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::null:
      return "null";
    case Type::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Type::number_integer:
      return fmt::format("integer `{}`", value.get<int64_t>());
    case Type::number_unsigned:
      return fmt::format("integer `{}`", value.get<uint64_t>());
    case Type::number_float:
      return fmt::format("floating point `{}`", (format_float ? format_float : default_float)(value.get<double>()));
    case Type::string:
      return "string \"" + value.get_ref<const std::string&>() + "\"";
    case Type::array:
      return "sequence";
    default:
      return "map";
  }
}

std::string invalid_type(const nlohmann::json& found, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe(found), expected);
}

std::string invalid_value(const nlohmann::json& found, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", describe(found), expected);
}

}  // namespace mirel_platform::json
