#include "mirel_platform/json.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include <fmt/format.h>

namespace mirel_platform::json {
namespace {

// Reads a text a character at a time, keeping where it read last, so that a value's place in the
// text is known when the parser hands it over.
class TracedReader {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  TracedReader(const char* at, const char** last_read) : m_at(at), m_last_read(last_read) {}
  const char& operator*() const {
    *m_last_read = m_at;
    return *m_at;
  }
  TracedReader& operator++() {
    ++m_at;
    return *this;
  }
  TracedReader operator++(int) {
    TracedReader before = *this;
    ++m_at;
    return before;
  }
  bool operator==(const TracedReader& other) const { return m_at == other.m_at; }

 private:
  const char* m_at;
  const char** m_last_read;
};

// The offset of the first character of the value the parser handed over last: the one after the
// text read before it, past white space, ':' and ','.
std::size_t value_start(std::string_view text, std::size_t read_before) {
  std::size_t at = read_before;
  while (at < text.size() && std::string_view(" \t\n\r:,").find(text[at]) != std::string_view::npos) ++at;
  return at;
}

// Builds the tree from the parser's events; refuses a value opened deeper than the limit, and one
// the check refuses.
template <class Json>
class TreeBuilder {
 public:
  TreeBuilder(Json& root, std::size_t max_depth) : m_root(root), m_max_depth(max_depth) {}
  // Checks each value, `last_read` being where the reader read last.
  void set_check(const ValueCheck* check, std::string_view text, const char* const* last_read) {
    m_check = check;
    m_text = text;
    m_last_read = last_read;
  }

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
    return passed();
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
  // The cause the check gave and the offset of the value it refused.
  const std::optional<std::string>& refused() const { return m_refused; }
  std::size_t refused_at() const { return m_refused_at; }

 private:
  // Where the text read so far ends; every event passes it on to the next value.
  bool passed() {
    if (m_check != nullptr) m_read_before = static_cast<std::size_t>(*m_last_read - m_text.data()) + 1;
    return true;
  }
  bool accepted(const Json& value) {
    if (m_check == nullptr || !*m_check) return true;
    m_refused = (*m_check)(m_open.size(), value);
    if (!m_refused) return true;
    m_refused_at = value_start(m_text, m_read_before);
    return false;
  }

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
    Json made(std::forward<V>(value));
    if (!accepted(made)) return false;
    place(std::move(made));
    return passed();
  }
  bool open(Json container) {
    if (m_open.size() >= m_max_depth) {
      m_too_deep = true;
      return false;
    }
    if (!accepted(container)) return false;
    m_open.push_back(place(std::move(container)));
    return passed();
  }
  bool close() {
    m_open.pop_back();
    return passed();
  }

  Json& m_root;
  std::size_t m_max_depth;
  std::vector<Json*> m_open;
  Json* m_slot = nullptr;
  bool m_too_deep = false;
  std::size_t m_position = 0;
  std::string m_message;
  const ValueCheck* m_check = nullptr;
  std::string_view m_text;
  const char* const* m_last_read = nullptr;
  std::size_t m_read_before = 0;
  std::optional<std::string> m_refused;
  std::size_t m_refused_at = 0;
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
Result<Json> parse_into(std::string_view text, const ParseOptions& options) {
  Json root;
  TreeBuilder<Json> builder(root, options.max_depth);
  bool parsed = false;
  if (options.check) {
    // Read through a reader that keeps its place, so that a refused value can be named by it.
    const char* last_read = text.data();
    builder.set_check(&options.check, text, &last_read);
    parsed = Json::sax_parse(TracedReader(text.data(), &last_read), TracedReader(text.data() + text.size(), &last_read),
                             &builder);
  } else {
    parsed = Json::sax_parse(text, &builder);
  }
  if (parsed) return root;
  if (builder.refused()) return positioned(text, builder.refused_at(), *builder.refused());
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

Result<nlohmann::json> parse(std::string_view text, const ParseOptions& options) {
  return parse_into<nlohmann::json>(text, options);
}

Result<nlohmann::ordered_json> parse_ordered(std::string_view text, const ParseOptions& options) {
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
