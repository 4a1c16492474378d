#include "mirel_captions/srt.h"

#include <cmath>
#include <cstdint>

#include <fmt/format.h>

namespace mirel_captions::whisper {
namespace {

// The text's lines with blank ones dropped, joined by LF; any CR LF or lone CR counts as a break.
std::string clean_cue_text(std::string_view text) {
  std::string out;
  size_t i = 0;
  while (i <= text.size()) {
    size_t end = text.find_first_of("\r\n", i);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(i, end - i);
    if (!trim_white_space(line).empty()) {
      if (!out.empty()) out.push_back('\n');
      out.append(line);
    }
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
    i = end + 1;
  }
  // Dropping one dash of "-->" may join a dash before it into a new arrow ("--->" becomes "-->"),
  // which can only begin one place earlier: the search goes on from there.
  for (size_t at = out.find("-->"); at != std::string::npos; at = out.find("-->", at == 0 ? 0 : at - 1))
    out.erase(at, 1);
  return out;
}

}  // namespace

std::string srt_timestamp(double seconds) {
  const double ms = std::round((seconds > 0.0 ? seconds : 0.0) * 1000.0);  // NaN fails the test and is 0
  const uint64_t m = ms >= 18446744073709551615.0 ? UINT64_MAX : static_cast<uint64_t>(ms);
  return fmt::format("{:02}:{:02}:{:02},{:03}", m / 3'600'000, (m / 60'000) % 60, (m / 1'000) % 60, m % 1'000);
}

std::string write_srt(const std::vector<TranscriptSegment>& cues) {
  std::string out;
  size_t number = 0;
  for (const TranscriptSegment& cue : cues) {
    const std::string text = clean_cue_text(cue.text);
    if (text.empty()) continue;
    fmt::format_to(std::back_inserter(out), "{}\n{} --> {}\n{}\n\n", ++number, srt_timestamp(cue.start),
                   srt_timestamp(cue.end), text);
  }
  return out;
}

}  // namespace mirel_captions::whisper
