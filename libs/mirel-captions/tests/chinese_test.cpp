#include "mirel_captions/chinese.h"

#include <gtest/gtest.h>

namespace mirel_captions::whisper {
namespace {

TEST(ToSimplified, ConvertsTraditionalAndKeepsOtherText) {
  EXPECT_EQ(to_simplified("這是漢語的句子。").value(), "这是汉语的句子。");
  EXPECT_EQ(to_simplified("plain words 123").value(), "plain words 123");
  EXPECT_EQ(to_simplified("").value(), "");
}

}  // namespace
}  // namespace mirel_captions::whisper
