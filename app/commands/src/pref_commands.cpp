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
void log_page_failure(Invoke&& call) {
  Reader in(call);
  auto where = in.text("where");
  auto error = in.text("error");
  if (in.answer_failure()) return;
  MLOG_WARN(kPageLogTarget, "{}: {}", page_text(where), page_text(error));
  call.resolver.resolve(nullptr);
}

void get_pref(Invoke&& call) {
  Reader in(call);
  auto key = in.text("key");
  if (in.answer_failure()) return;
  auto value = prefs::application_prefs().get_pref(key);
  call.resolver.resolve(value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr));
}

void set_pref(Invoke&& call) {
  Reader in(call);
  auto key = in.text("key");
  auto value = in.text("value");
  if (in.answer_failure()) return;
  prefs::application_prefs().set_pref(key, value);
  call.resolver.resolve(nullptr);
}

}  // namespace

std::span<const GroupEntry> pref_commands() {
  static constexpr GroupEntry kTable[] = {
      {"set_pref", set_pref},
      {"get_pref", get_pref},
      {"log_page_failure", log_page_failure},
  };
  return kTable;
}

}  // namespace tarno_lib::commands
