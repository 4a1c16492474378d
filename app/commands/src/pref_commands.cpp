// Wrappers of the preference commands and of the page's log line.

#include "groups.h"
#include "mirel_platform/log.h"
#include "tarno_lib/prefs/prefs.h"

namespace tarno_lib::commands {
namespace {

constexpr const char* kPageLogTarget = "tarno_lib::page";
// The most of each text of a page's log line that is written; a page may send any length.
constexpr size_t kPageTextBytes = 1000;

// A text the page sent as one line of the log: cut at kPageTextBytes where a character begins,
// "…" marking a cut, and every control character (a line break) a space.
std::string page_text(std::string_view text) {
  size_t end = text.size();
  if (end > kPageTextBytes) {
    end = kPageTextBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  }
  std::string line(text.substr(0, end));
  for (char& ch : line) {
    if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) ch = ' ';
  }
  if (end < text.size()) line += "\u2026";
  return line;
}

// A failure the page had no one to show to: where it happened and what it said, as a warning.
void log_page_failure(const std::string& where, const std::string& error) {
  MLOG_WARN(kPageLogTarget, "{}: {}", page_text(where), page_text(error));
}

// The value, or null for a key never set.
mirel_platform::Result<nlohmann::ordered_json> get_pref(const std::string& key) {
  auto value = prefs::application_prefs().get_pref(key);
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

void set_pref(const std::string& key, const std::string& value) { prefs::application_prefs().set_pref(key, value); }

}  // namespace

std::span<const GroupEntry> pref_commands() {
  using namespace arg;
  static constexpr GroupEntry kTable[] = {
      {"set_pref", without_engine<set_pref, text<"key">, text<"value">>},
      {"get_pref", without_engine<get_pref, text<"key">>},
      {"log_page_failure", without_engine<log_page_failure, text<"where">, text<"error">>},
  };
  return kTable;
}

}  // namespace tarno_lib::commands
