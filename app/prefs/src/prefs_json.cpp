// The reader and writer of prefs.json's one form: a flat object of strings.

#include <fmt/format.h>

#include "mirel_platform/json.h"
#include "mirel_platform/try.h"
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

mirel_platform::Result<Map> parse(std::string_view text) {
  namespace json = mirel_platform::json;
  // The mark is no white space here, whatever the JSON reader makes of it.
  if (text.starts_with("\xEF\xBB\xBF"))
    return mirel_platform::fail_text("byte-order mark before the value at line 1 column 1");
  json::ParseOptions options;
  options.check = [](std::size_t depth, const nlohmann::json& value) -> std::optional<std::string> {
    if (depth == 0 && !value.is_object()) return json::invalid_type(value, "a map");
    if (depth == 1 && !value.is_string()) return json::invalid_type(value, "a string");
    return std::nullopt;
  };
  nlohmann::json tree = TRY(json::parse(text, options));
  Map map;
  for (auto& [key, value] : tree.items()) map.emplace(key, std::move(value.get_ref<std::string&>()));
  return map;
}

}  // namespace tarno_lib::prefs
