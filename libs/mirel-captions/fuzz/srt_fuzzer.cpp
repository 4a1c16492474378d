// Writes the cues made of the input as a SubRip file and reads the file back as a subtitle reader
// would: cues separated by an empty line, each its number, one time line and its text. Each cue
// is 16 bytes (its start and end as doubles) and the text up to the next zero byte. A text that
// ends its cue early, passes for a time line or numbers a cue out of order is a fault.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "mirel_captions/srt.h"

namespace {

std::vector<mirel_captions::whisper::TranscriptSegment> cues_of(const uint8_t* data, size_t size) {
  std::vector<mirel_captions::whisper::TranscriptSegment> cues;
  size_t at = 0;
  while (at + 16 <= size) {
    mirel_captions::whisper::TranscriptSegment cue;
    std::memcpy(&cue.start, data + at, 8);
    std::memcpy(&cue.end, data + at + 8, 8);
    at += 16;
    const auto* text = reinterpret_cast<const char*>(data + at);
    const size_t length = strnlen(text, size - at);
    cue.text.assign(text, length);
    at += length + 1;
    cues.push_back(std::move(cue));
  }
  return cues;
}

bool is_time(std::string_view t) {
  // HH:MM:SS,mmm with at least two hour digits.
  const size_t colon = t.find(':');
  if (colon == std::string_view::npos || colon < 2 || t.size() != colon + 10) return false;
  for (size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    const bool digit = c >= '0' && c <= '9';
    if (i == colon || i == colon + 3) {
      if (c != ':') return false;
    } else if (i == colon + 6) {
      if (c != ',') return false;
    } else if (!digit) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string srt = mirel_captions::whisper::write_srt(cues_of(data, size));
  if (srt.find('\r') != std::string::npos) std::abort();
  size_t number = 0;
  size_t at = 0;
  while (at < srt.size()) {
    const size_t end = srt.find("\n\n", at);
    if (end == std::string::npos) std::abort();  // every cue ends with an empty line
    std::string_view cue(srt.data() + at, end - at);
    at = end + 2;
    std::vector<std::string_view> lines;
    for (size_t from = 0;;) {
      const size_t line_end = cue.find('\n', from);
      lines.push_back(cue.substr(from, line_end == std::string_view::npos ? std::string_view::npos : line_end - from));
      if (line_end == std::string_view::npos) break;
      from = line_end + 1;
    }
    if (lines.size() < 3 || lines[0] != std::to_string(++number)) std::abort();
    const std::string_view time = lines[1];
    const size_t arrow = time.find(" --> ");
    if (arrow == std::string_view::npos || !is_time(time.substr(0, arrow)) || !is_time(time.substr(arrow + 5)))
      std::abort();
    for (size_t i = 2; i < lines.size(); ++i)
      if (lines[i].empty() || lines[i].find("-->") != std::string_view::npos) std::abort();
  }
  return 0;
}
