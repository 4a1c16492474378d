#include "mirel_project/json_writer.h"

#include <charconv>
#include <cmath>

namespace mirel_project {
namespace {

// Lays out the shortest scientific digits ("1.5e-07") in the document's number form. Plain
// decimals are used while the exponent lies in [min_plain, max_plain]. No heap work: the writer
// calls this for every number of a long take.
template <class F>
void append_real(std::string& out, F value, int min_plain, int max_plain) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  const char* p = buf;
  const char* const last = res.ptr;
  if (*p == '-') {
    out.push_back('-');
    ++p;
  }
  char digits[32];
  std::size_t n = 0;
  for (; p < last && *p != 'e'; ++p)
    if (*p != '.') digits[n++] = *p;
  int exponent = 0;
  std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), last, exponent);

  if (exponent >= min_plain && exponent <= max_plain) {
    if (exponent >= 0) {
      const std::size_t int_len = static_cast<std::size_t>(exponent) + 1;
      if (n <= int_len) {
        out.append(digits, n);
        out.append(int_len - n, '0');
        out += ".0";
      } else {
        out.append(digits, int_len);
        out.push_back('.');
        out.append(digits + int_len, n - int_len);
      }
    } else {
      out += "0.";
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out.append(digits, n);
    }
    return;
  }
  out.push_back(digits[0]);
  if (n > 1) {
    out.push_back('.');
    out.append(digits + 1, n - 1);
  }
  out.push_back('e');
  out.push_back(exponent < 0 ? '-' : '+');
  char exp_buf[8];
  const auto exp_res = std::to_chars(exp_buf, exp_buf + sizeof exp_buf, exponent < 0 ? -exponent : exponent);
  out.append(exp_buf, exp_res.ptr);
}

void append_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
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

}  // namespace

std::string format_f64(double value) {
  std::string out;
  append_real(out, value, -5, 15);
  return out;
}

std::string format_f32(float value) {
  std::string out;
  append_real(out, value, -6, 12);
  return out;
}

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
  append_real(m_out, value, -5, 15);
}

void JsonWriter::value_f32(float value) {
  before_value();
  append_real(m_out, value, -6, 12);
}

void JsonWriter::value_u32(std::uint32_t value) {
  before_value();
  char buf[16];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  m_out.append(buf, res.ptr);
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

}  // namespace mirel_project
