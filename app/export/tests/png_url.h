#pragma once
// Reads a PNG data URL back into pixels, for the tests of the stills.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "mirel_encode/png.h"

namespace tarno_lib::testing {

inline std::vector<uint8_t> base64_decode(const std::string& text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    return c == '+' ? 62 : c == '/' ? 63 : -1;
  };
  std::vector<uint8_t> out;
  uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    const int v = value(c);
    if (v < 0) break;
    acc = acc << 6 | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<uint8_t>(acc >> bits));
    }
  }
  return out;
}

// The picture of a "data:image/png;base64," URL; an empty frame when it is none.
inline mirel_encode::RgbaFrame decode_png_url(const std::string& url) {
  const std::string prefix = "data:image/png;base64,";
  EXPECT_EQ(url.rfind(prefix, 0), 0u);
  std::vector<uint8_t> png = base64_decode(url.substr(prefix.size()));
  std::FILE* stream = fmemopen(png.data(), png.size(), "rb");
  auto frame = mirel_encode::decode_png_stream(stream, {});
  std::fclose(stream);
  EXPECT_TRUE(frame) << frame.error().text();
  return frame ? *frame : mirel_encode::RgbaFrame{};
}

}  // namespace tarno_lib::testing
