// The reader and writer of prefs.json's one form: a flat object of strings.

#include <fmt/format.h>

#include "mirel_platform/utf8.h"
#include "tarno_lib/prefs/prefs.h"

namespace tarno_lib::prefs {
namespace {

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case 0x08:
        out += "\\b";
        break;
      case 0x09:
        out += "\\t";
        break;
      case 0x0A:
        out += "\\n";
        break;
      case 0x0C:
        out += "\\f";
        break;
      case 0x0D:
        out += "\\r";
        break;
      default:
        if (c < 0x20) {
          out += fmt::format("\\u{:04x}", c);
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

class Reader {
 public:
  explicit Reader(std::string_view text) : m_text(text) {}

  mirel_platform::Result<Map> document() {
    skip_space();
    if (at_end()) return error("EOF while parsing a value");
    if (peek() != '{') return error(fmt::format("invalid type: {}, expected a map", found_kind()));
    ++m_pos;
    Map map;
    skip_space();
    if (!at_end() && peek() == '}') {
      ++m_pos;
      return finish(std::move(map));
    }
    for (;;) {
      skip_space();
      if (at_end()) return error("EOF while parsing an object");
      if (peek() != '"') return error("key must be a string");
      auto key = string();
      if (!key) return std::unexpected(key.error());
      skip_space();
      if (at_end()) return error("EOF while parsing an object");
      if (peek() != ':') return error("expected `:`");
      ++m_pos;
      skip_space();
      if (at_end()) return error("EOF while parsing a value");
      if (peek() != '"') return error(fmt::format("invalid type: {}, expected a string", found_kind()));
      auto value = string();
      if (!value) return std::unexpected(value.error());
      map.insert_or_assign(std::move(*key), std::move(*value));  // a repeated key keeps the later value
      skip_space();
      if (at_end()) return error("EOF while parsing an object");
      if (peek() == ',') {
        ++m_pos;
        continue;
      }
      if (peek() == '}') {
        ++m_pos;
        return finish(std::move(map));
      }
      return error("expected `,` or `}`");
    }
  }

 private:
  bool at_end() const { return m_pos >= m_text.size(); }
  char peek() const { return m_text[m_pos]; }
  void skip_space() {
    while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++m_pos;
  }

  mirel_platform::Result<Map> finish(Map map) {
    skip_space();
    if (!at_end()) return error("trailing characters");
    return map;
  }

  // What stands at the cursor, for "invalid type" texts.
  std::string found_kind() const {
    const char c = peek();
    if (c == '[') return "sequence";
    if (c == '{') return "map";
    if (c == '"') return "string";
    if (c == 't' || c == 'f') return "boolean";
    if (c == 'n') return "null";
    if (c == '-' || (c >= '0' && c <= '9')) {
      size_t end = m_pos + 1;
      while (end < m_text.size() && std::string_view("0123456789.eE+-").find(m_text[end]) != std::string_view::npos)
        ++end;
      const std::string_view number = m_text.substr(m_pos, end - m_pos);
      const bool floating = number.find_first_of(".eE") != std::string_view::npos;
      return fmt::format("{} `{}`", floating ? "floating point" : "integer", number);
    }
    return "value";
  }

  mirel_platform::Result<std::string> string() {
    ++m_pos;  // opening quote
    std::string out;
    while (!at_end()) {
      const char c = m_text[m_pos++];
      if (c == '"') return out;
      if (static_cast<unsigned char>(c) < 0x20) {
        --m_pos;
        return std::unexpected(located("control character (\\u0000-\\u001F) found while parsing a string"));
      }
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_end()) break;
      const char e = m_text[m_pos++];
      switch (e) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          auto code = hex4();
          if (!code) return std::unexpected(code.error());
          uint32_t cp = *code;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (m_pos + 1 < m_text.size() && m_text[m_pos] == '\\' && m_text[m_pos + 1] == 'u') {
              m_pos += 2;
              auto low = hex4();
              if (!low) return std::unexpected(low.error());
              if (*low < 0xDC00 || *low > 0xDFFF)
                return std::unexpected(located("lone leading surrogate in hex escape"));
              cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
            } else {
              return std::unexpected(located("lone leading surrogate in hex escape"));
            }
          } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return std::unexpected(located("lone trailing surrogate in hex escape"));
          }
          mirel_platform::append_utf8(out, cp);
          break;
        }
        default:
          return std::unexpected(located("invalid escape"));
      }
    }
    return std::unexpected(located("EOF while parsing a string"));
  }

  mirel_platform::Result<uint32_t> hex4() {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      if (at_end()) return std::unexpected(located("EOF while parsing a string"));
      const char c = m_text[m_pos++];
      value <<= 4;
      if (c >= '0' && c <= '9') {
        value |= static_cast<uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        value |= static_cast<uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        value |= static_cast<uint32_t>(c - 'A' + 10);
      } else {
        return std::unexpected(located("invalid escape"));
      }
    }
    return value;
  }

  // "<what> at line L column C", the position of the character the reader stopped at.
  std::string located(std::string_view what) const {
    size_t line = 1, column = 0;
    const size_t end = std::min(m_pos + (at_end() ? 0 : 1), m_text.size());
    for (size_t i = 0; i < end; ++i) {
      if (m_text[i] == '\n') {
        ++line;
        column = 0;
      } else {
        ++column;
      }
    }
    return fmt::format("{} at line {} column {}", what, line, column);
  }
  std::unexpected<std::string> error(std::string_view what) const { return std::unexpected(located(what)); }

  std::string_view m_text;
  size_t m_pos = 0;
};

}  // namespace

std::string to_text(const Map& map) {
  if (map.empty()) return "{}";
  std::string out = "{";
  bool first = true;
  for (const auto& [key, value] : map) {
    if (!first) out += ',';
    first = false;
    out += "\n  ";
    append_json_string(out, key);
    out += ": ";
    append_json_string(out, value);
  }
  out += "\n}";
  return out;
}

mirel_platform::Result<Map> parse(std::string_view text) { return Reader(text).document(); }

}  // namespace tarno_lib::prefs
