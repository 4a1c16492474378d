#pragma once
// Recognised speech and the grouping of single words into captions short enough to read.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace mirel_captions::whisper {

// One piece of recognised speech: a word while recognising, a whole caption after grouping.
struct TranscriptSegment {
  std::string text;  // UTF-8
  double start = 0.0;
  double end = 0.0;
  bool operator==(const TranscriptSegment&) const = default;
};

// Joins words into captions: a caption closes at a sentence end, before it grows past 42 display
// columns or 5 s, or at a pause of 0.6 s; words without a leading space and without letters
// (punctuation, numbers) always attach to the caption before them. Captions shorter than 1 s are
// then stretched towards 1 s without reaching into the next one. Pure; never fails.
std::vector<TranscriptSegment> group_captions(const std::vector<TranscriptSegment>& words);

// Display columns of a text: 2 for each CJK, Hangul or full-width character, 1 for any other.
size_t display_width(std::string_view text);
// The text's last character is . ! ? ; or a full-width or ideographic sentence mark.
bool ends_sentence(std::string_view text);
// Unicode White_Space removed from both ends.
std::string_view trim_white_space(std::string_view text);
bool is_white_space(char32_t c);
// An ASCII letter or a character with the Unicode Alphabetic property.
bool is_letter(char32_t c);

}  // namespace mirel_captions::whisper
