#include "mirel_captions/transcript.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "mirel_platform/utf8.h"

namespace mirel_captions::whisper {
namespace {

struct Range {
  char32_t first;
  char32_t last;
};

constexpr Range kAlphabetic[] = {
#include "alphabetic_ranges.inc"
};

constexpr Range kWide[] = {
    {0x1100, 0x11FF}, {0x2E80, 0x9FFF}, {0xA960, 0xA97F}, {0xAC00, 0xD7FF},
    {0xF900, 0xFAFF}, {0xFE30, 0xFE4F}, {0xFF00, 0xFF60}, {0xFFE0, 0xFFE6},
};

bool in_ranges(char32_t c, const Range* begin, const Range* end) {
  const Range* it = std::upper_bound(begin, end, c, [](char32_t value, const Range& r) { return value < r.first; });
  return it != begin && c <= (it - 1)->last;
}

// Decodes one code point at text[i], advancing i; a malformed byte counts as one U+FFFD.
char32_t next_code_point(std::string_view text, size_t& i) {
  const auto byte = static_cast<unsigned char>(text[i]);
  size_t length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || i + length > text.size() || !mirel_platform::is_valid_utf8(text.substr(i, length))) {
    ++i;
    return 0xFFFD;
  }
  char32_t c = length == 1 ? byte : byte & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  i += length;
  return c;
}

// The first and the last code point of a non-empty text.
char32_t first_code_point(std::string_view text) {
  size_t i = 0;
  return next_code_point(text, i);
}

char32_t last_code_point(std::string_view text) {
  size_t start = text.size() - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && text.size() - start < 4) --start;
  size_t i = start;
  const char32_t c = next_code_point(text, i);
  return i == text.size() ? c : 0xFFFD;
}

bool holds_letter(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    if (is_letter(next_code_point(text, i))) return true;
  }
  return false;
}

constexpr size_t kMaxColumns = 42;
constexpr double kMaxSpan = 5.0;
constexpr double kPause = 0.6;
constexpr double kMinDuration = 1.0;

}  // namespace

bool is_white_space(char32_t c) {
  return (c >= 9 && c <= 13) || c == 32 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_letter(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  return in_ranges(c, std::begin(kAlphabetic), std::end(kAlphabetic));
}

size_t display_width(std::string_view text) {
  size_t width = 0;
  for (size_t i = 0; i < text.size();) {
    width += in_ranges(next_code_point(text, i), std::begin(kWide), std::end(kWide)) ? 2 : 1;
  }
  return width;
}

bool ends_sentence(std::string_view text) {
  if (text.empty()) return false;
  switch (last_code_point(text)) {
    case U'.':
    case U'!':
    case U'?':
    case U';':
    case 0xFF01:
    case 0xFF1B:
    case 0xFF1F:
    case 0x3002:
      return true;
    default:
      return false;
  }
}

std::string_view trim_white_space(std::string_view text) {
  while (!text.empty()) {
    size_t i = 0;
    if (!is_white_space(next_code_point(text, i))) break;
    text.remove_prefix(i);
  }
  while (!text.empty()) {
    size_t start = text.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    size_t i = start;
    const char32_t c = next_code_point(text, i);
    if (i != text.size() || !is_white_space(c)) break;
    text.remove_suffix(text.size() - start);
  }
  return text;
}

std::vector<TranscriptSegment> group_captions(const std::vector<TranscriptSegment>& words) {
  std::vector<TranscriptSegment> captions;
  std::optional<TranscriptSegment> cur;
  size_t cur_width = 0;

  auto close = [&] {
    captions.push_back(std::move(*cur));
    cur.reset();
  };

  for (const TranscriptSegment& word : words) {
    const std::string_view text = trim_white_space(word.text);
    if (text.empty()) continue;
    const bool lead = is_white_space(first_code_point(word.text));
    const size_t width = display_width(text);
    if (!cur) {
      cur = TranscriptSegment{std::string(text), word.start, word.end};
      cur_width = width;
      continue;
    }
    if (!lead && !holds_letter(text)) {
      cur->text.append(text);
      cur->end = std::max(cur->end, word.end);
      cur_width += width;
      if (ends_sentence(cur->text) || cur_width > kMaxColumns || word.end - cur->start > kMaxSpan) close();
      continue;
    }
    const bool joins = !ends_sentence(cur->text) && cur_width + width + (lead ? 1 : 0) <= kMaxColumns &&
                       word.end - cur->start <= kMaxSpan && word.start - cur->end < kPause;
    if (joins) {
      if (lead) cur->text.push_back(' ');
      cur->text.append(text);
      cur->end = std::max(cur->end, word.end);
      cur_width += width + (lead ? 1 : 0);
    } else {
      close();
      cur = TranscriptSegment{std::string(text), word.start, word.end};
      cur_width = width;
    }
  }
  if (cur) close();

  for (size_t i = 0; i < captions.size(); ++i) {
    const double next = i + 1 < captions.size() ? captions[i + 1].start : std::numeric_limits<double>::infinity();
    TranscriptSegment& caption = captions[i];
    if (caption.end - caption.start < kMinDuration) {
      caption.end = std::max(caption.end, std::min(caption.start + kMinDuration, next));
    }
  }
  return captions;
}

}  // namespace mirel_captions::whisper
