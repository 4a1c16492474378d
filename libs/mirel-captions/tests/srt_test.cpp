#include "mirel_captions/srt.h"

#include <gtest/gtest.h>

#include <cmath>

namespace mirel_captions::whisper {
namespace {

TEST(SrtTimestamp, RoundsHalvesUpAndNeverWrapsHours) {
  const std::pair<double, const char*> cases[] = {
      {0.0, "00:00:00,000"},       {0.0625, "00:00:00,063"}, {2.0, "00:00:02,000"}, {3723.4567, "01:02:03,457"},
      {360000.0, "100:00:00,000"}, {-1.0, "00:00:00,000"},   {NAN, "00:00:00,000"}, {59.9996, "00:01:00,000"},
  };
  for (auto [seconds, text] : cases) EXPECT_EQ(srt_timestamp(seconds), text) << seconds;
}

TEST(WriteSrt, WritesNumberedCuesWithLfOnly) {
  EXPECT_EQ(write_srt({{"Hello", 2.0, 4.0}, {"Hello\nHola", 4.5, 5.0}}),
            "1\n00:00:02,000 --> 00:00:04,000\nHello\n\n"
            "2\n00:00:04,500 --> 00:00:05,000\nHello\nHola\n\n");
  EXPECT_EQ(write_srt({}), "");
}

TEST(WriteSrt, TextCannotBreakTheStructure) {
  EXPECT_EQ(write_srt({{"one\n\n2\n00:00:01,000 --> 00:00:02,000\r\n\r\ntwo", 0.0, 1.0},
                       {" \n\t", 1.0, 2.0},
                       {"three\r\rfour", 2.0, 3.0}}),
            "1\n00:00:00,000 --> 00:00:01,000\none\n2\n00:00:01,000 -> 00:00:02,000\ntwo\n\n"
            "2\n00:00:02,000 --> 00:00:03,000\nthree\nfour\n\n");
  // However many dashes lead up to the arrow, no line of a text keeps one.
  for (const char* text : {"--->", "a ----> b", "00:00:01,000 ---> 00:00:02,000", "-->-->", "--->>--->"}) {
    const std::string srt = write_srt({{text, 0.0, 1.0}});
    EXPECT_EQ(srt.find("-->", srt.find('\n', 2) + 1), std::string::npos) << text << ": " << srt;
  }
  EXPECT_EQ(write_srt({{"--->", 0.0, 1.0}}), "1\n00:00:00,000 --> 00:00:01,000\n->\n\n");
}

}  // namespace
}  // namespace mirel_captions::whisper
