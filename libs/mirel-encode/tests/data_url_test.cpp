#include <gtest/gtest.h>

#include "mirel_encode/data_url.h"

namespace mirel_encode {
namespace {

TEST(DataUrl, StandardBase64WithPadding) {
  const std::pair<std::string, std::string> cases[] = {{"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
                                                       {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xFB\xFF", "+/8="}};
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(base64_encode({reinterpret_cast<const uint8_t*>(in.data()), in.size()}), out);
  }
  const uint8_t png[] = {0x89, 'P', 'N', 'G'};
  EXPECT_EQ(png_data_url(png), "data:image/png;base64,iVBORw==");
}

}  // namespace
}  // namespace mirel_encode
