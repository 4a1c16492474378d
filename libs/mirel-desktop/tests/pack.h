#pragma once
// Brotli-compresses a text the way the build step stores embedded files.

#include <brotli/encode.h>

#include <cstdint>
#include <string>
#include <vector>

namespace mirel_desktop::testing {

inline std::vector<uint8_t> pack(const std::string& text) {
  size_t size = BrotliEncoderMaxCompressedSize(text.size()) + 16;
  std::vector<uint8_t> out(size);
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                        reinterpret_cast<const uint8_t*>(text.data()), &size, out.data());
  out.resize(size);
  return out;
}

}  // namespace mirel_desktop::testing
