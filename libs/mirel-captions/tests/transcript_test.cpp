#include "mirel_captions/transcript.h"

#include <gtest/gtest.h>

namespace mirel_captions::whisper {
namespace {

using Segments = std::vector<TranscriptSegment>;

std::string repeat(const std::string& unit, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += unit;
  return out;
}

struct GroupCase {
  const char* name;
  Segments words;
  Segments captions;
};

TEST(GroupCaptions, FollowsTheJoiningAndStretchingRules) {
  const std::string ideograph = "字";
  const GroupCase cases[] = {
      {"words with a leading space join with one space and the caption stretches to 1 s",
       {{" Hello", 0.0, 0.4}, {" world", 0.5, 0.9}},
       {{"Hello world", 0.0, 1.0}}},
      {"a pause of exactly 0.6 s splits; the first stretches only to the next start",
       {{" Hello", 0.0, 0.4}, {" world", 1.0, 1.3}},
       {{"Hello", 0.0, 1.0}, {"world", 1.0, 2.0}}},
      {"a full stop closes the caption even when the next word follows at once",
       {{" Done.", 0.0, 1.0}, {" Next", 1.0, 2.0}},
       {{"Done.", 0.0, 1.0}, {"Next", 1.0, 2.0}}},
      {"35 columns take a 6-letter word with its space (42 columns)",
       {{" " + repeat("a", 35), 0.0, 1.0}, {" bbbbbb", 1.0, 2.0}},
       {{repeat("a", 35) + " bbbbbb", 0.0, 2.0}}},
      {"35 columns refuse a 7-letter word (43 columns)",
       {{" " + repeat("a", 35), 0.0, 1.0}, {" ccccccc", 1.0, 2.0}},
       {{repeat("a", 35), 0.0, 1.0}, {"ccccccc", 1.0, 2.0}}},
      {"21 ideographs fit (42 columns); the 22nd opens a new caption",
       {{repeat(ideograph, 21), 0.0, 1.0}, {ideograph, 1.0, 2.0}},
       {{repeat(ideograph, 21), 0.0, 1.0}, {ideograph, 1.0, 2.0}}},
      {"a comma without a leading space attaches past 42 columns and then closes",
       {{" " + repeat("a", 42), 0.0, 1.0}, {",", 1.0, 1.2}, {" next", 1.2, 2.5}},
       {{repeat("a", 42) + ",", 0.0, 1.2}, {"next", 1.2, 2.5}}},
      {"an ideographic full stop attaches and closes at once",
       {{"你好", 0.0, 0.5}, {"。", 0.5, 0.6}, {"再见", 0.6, 1.0}},
       {{"你好。", 0.0, 0.6}, {"再见", 0.6, 1.6}}},
      {"a white-space word is skipped and does not break the caption",
       {{" one", 0.0, 0.5}, {"  \t", 0.5, 0.6}, {" two", 0.6, 1.2}},
       {{"one two", 0.0, 1.2}}},
      {"a span of exactly 5.0 s still joins; a later end starts a new caption",
       {{" a", 0.0, 1.0}, {" b", 1.0, 2.0}, {" c", 2.0, 3.0}, {" d", 3.0, 4.0}, {" e", 4.0, 5.0}, {" f", 5.0, 5.01}},
       {{"a b c d e", 0.0, 5.0}, {"f", 5.0, 6.0}}},
      {"short captions stretch without reaching the next one",
       {{" x.", 0.0, 0.2}, {" y", 0.5, 2.0}},
       {{"x.", 0.0, 0.5}, {"y", 0.5, 2.0}}},
      {"a number without a space attaches; words without a space join directly",
       {{" Room", 0.0, 0.5}, {"42", 0.5, 0.7}, {"b", 0.7, 1.5}},
       {{"Room42b", 0.0, 1.5}}},
      {"nothing gives nothing", {}, {}},
  };
  for (const GroupCase& c : cases) {
    EXPECT_EQ(group_captions(c.words), c.captions) << c.name;
  }
}

TEST(GroupCaptions, MeasuresWidthAndSentenceEnds) {
  EXPECT_EQ(display_width("abc"), 3u);
  EXPECT_EQ(display_width("한국어"), 6u);
  EXPECT_EQ(display_width("ｱ"), 1u);  // half-width katakana U+FF71 is outside the full-width forms
  EXPECT_EQ(display_width("！"), 2u);
  for (const char* text : {"a.", "a!", "a?", "a;", "a！", "a；", "a？", "a。"})
    EXPECT_TRUE(ends_sentence(text)) << text;
  for (const char* text : {"a,", "a", "", "a…"}) EXPECT_FALSE(ends_sentence(text)) << text;
  EXPECT_EQ(trim_white_space("\u3000 x\u00a0y \n"), "x\u00a0y");
  EXPECT_TRUE(is_letter(U'é'));
  EXPECT_TRUE(is_letter(U'字'));
  EXPECT_TRUE(is_letter(U'か'));
  EXPECT_FALSE(is_letter(U'7'));
  EXPECT_FALSE(is_letter(U'١'));  // Arabic-Indic digit one
  EXPECT_FALSE(is_letter(U'，'));
}

}  // namespace
}  // namespace mirel_captions::whisper
