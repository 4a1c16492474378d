// Base64: the encoding every page answer, data URL and signature uses.

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "mirel_platform/base64.h"

namespace mirel_platform {
namespace {

std::vector<uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

TEST(Base64, EncodesWithPadding) {
  const std::pair<const char*, const char*> cases[] = {{"", ""},
                                                       {"f", "Zg=="},
                                                       {"fo", "Zm8="},
                                                       {"foo", "Zm9v"},
                                                       {"foob", "Zm9vYg=="},
                                                       {"fooba", "Zm9vYmE="},
                                                       {"foobar", "Zm9vYmFy"},
                                                       {"\xff\xfe\x3f", "//4/"},
                                                       {"\xFB\xFF", "+/8="}};
  for (const auto& [plain, coded] : cases) {
    EXPECT_EQ(base64_encode(bytes_of(plain)), coded) << plain;
    EXPECT_EQ(base64_decode(coded), bytes_of(plain)) << coded;
  }
}

TEST(Base64, DecodesOnlyWellFormedText) {
  EXPECT_EQ(base64_decode("Zm9v\r\nYmE=\n", " \t\r\n"), bytes_of("fooba"));
  EXPECT_EQ(base64_decode("Zm9vYg= =", " "), bytes_of("foob"));
  const char* refused[] = {
      "Zm9vYmE",    // no padding
      "Zg=",        // too little
      "Zg===",      // too much
      "Zm9v=",      // after a whole group
      "Zg==Zg==",   // data after padding
      "Z",          // one character left over
      "Zh==",       // left-over bits set
      "Zm9*",       // outside the alphabet
      "Zm9v YmE=",  // a space where none is passed over
  };
  for (const char* text : refused) EXPECT_EQ(base64_decode(text), std::nullopt) << text;
}

}  // namespace
}  // namespace mirel_platform
