#include "mirel_project/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace mirel_project {
namespace {

// Lays out the shortest scientific digits ("1.5e-07") in the document's number form. Plain
// decimals are used while the exponent lies in [min_plain, max_plain].
template <class F>
std::string format_real(F value, int min_plain, int max_plain) {
  if (!std::isfinite(value)) return "null";
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));

  std::string out;
  if (sci.front() == '-') {
    out.push_back('-');
    sci.remove_prefix(1);
  }
  const std::size_t e_pos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_pos))
    if (c != '.') digits.push_back(c);
  const int exponent = std::atoi(std::string(sci.substr(e_pos + 1)).c_str());

  if (exponent >= min_plain && exponent <= max_plain) {
    if (exponent >= 0) {
      const std::size_t int_len = static_cast<std::size_t>(exponent) + 1;
      if (digits.size() <= int_len) {
        out += digits;
        out.append(int_len - digits.size(), '0');
        out += ".0";
      } else {
        out += digits.substr(0, int_len);
        out.push_back('.');
        out += digits.substr(int_len);
      }
    } else {
      out += "0.";
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out += digits;
    }
    return out;
  }
  out.push_back(digits.front());
  if (digits.size() > 1) {
    out.push_back('.');
    out += digits.substr(1);
  }
  out.push_back('e');
  out.push_back(exponent < 0 ? '-' : '+');
  out += std::to_string(std::abs(exponent));
  return out;
}

}  // namespace

void append_string(std::string& out, std::string_view text);

std::string format_f64(double value) { return format_real(value, -5, 15); }
std::string format_f32(float value) { return format_real(value, -6, 12); }

void JsonWriter::newline(std::size_t depth) {
  if (m_layout == Layout::compact) return;
  m_out.push_back('\n');
  m_out.append(depth * 2, ' ');
}

void JsonWriter::before_value() {
  if (m_after_key) {
    m_after_key = false;
    return;
  }
  if (m_has_members.empty()) return;
  if (m_has_members.back()) m_out.push_back(',');
  m_has_members.back() = true;
  newline(m_has_members.size());
}

void JsonWriter::key(std::string_view name) {
  before_value();
  append_string(m_out, name);
  m_out += m_layout == Layout::pretty ? ": " : ":";
  m_after_key = true;
}

void JsonWriter::begin_object() {
  before_value();
  m_out.push_back('{');
  m_has_members.push_back(false);
}

void JsonWriter::end_object() {
  const bool had = m_has_members.back();
  m_has_members.pop_back();
  if (had) newline(m_has_members.size());
  m_out.push_back('}');
}

void JsonWriter::begin_array() {
  before_value();
  m_out.push_back('[');
  m_has_members.push_back(false);
}

void JsonWriter::end_array() {
  const bool had = m_has_members.back();
  m_has_members.pop_back();
  if (had) newline(m_has_members.size());
  m_out.push_back(']');
}

void JsonWriter::value_f64(double value) {
  before_value();
  m_out += format_f64(value);
}

void JsonWriter::value_f32(float value) {
  before_value();
  m_out += format_f32(value);
}

void JsonWriter::value_u32(std::uint32_t value) {
  before_value();
  m_out += std::to_string(value);
}

void JsonWriter::value_bool(bool value) {
  before_value();
  m_out += value ? "true" : "false";
}

void JsonWriter::value_null() {
  before_value();
  m_out += "null";
}

void JsonWriter::value_string(std::string_view text) {
  before_value();
  append_string(m_out, text);
}

void append_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0xf]);
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
}

}  // namespace mirel_project
