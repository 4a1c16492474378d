#include <gtest/gtest.h>

#include "mirel_encode/data_url.h"

namespace mirel_encode {
namespace {

// The bytes in padded standard base64 (its cases: mirel_platform's base64 test).
TEST(DataUrl, StandardBase64WithPadding) {
  const uint8_t png[] = {0x89, 'P', 'N', 'G'};
  EXPECT_EQ(png_data_url(png), "data:image/png;base64,iVBORw==");
}

}  // namespace
}  // namespace mirel_encode
