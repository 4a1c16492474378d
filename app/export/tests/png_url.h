#pragma once
// Reads a PNG data URL back into pixels, for the tests of the stills.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "mirel_encode/png.h"
#include "mirel_platform/base64.h"

namespace tarno_lib::testing {

// The picture of a "data:image/png;base64," URL; an empty frame when it is none.
inline mirel_encode::RgbaFrame decode_png_url(const std::string& url) {
  const std::string prefix = "data:image/png;base64,";
  EXPECT_EQ(url.rfind(prefix, 0), 0u);
  std::vector<uint8_t> png = mirel_platform::base64_decode(url.substr(prefix.size())).value_or(std::vector<uint8_t>{});
  std::FILE* stream = fmemopen(png.data(), png.size(), "rb");
  auto frame = mirel_encode::decode_png_stream(stream, {});
  std::fclose(stream);
  EXPECT_TRUE(frame) << frame.error().text();
  return frame ? *frame : mirel_encode::RgbaFrame{};
}

}  // namespace tarno_lib::testing
