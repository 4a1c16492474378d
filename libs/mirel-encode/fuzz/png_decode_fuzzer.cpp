// Decodes the input as a PNG file. Any crash, sanitizer report or leak is a fault, and so is a
// decoded picture whose buffer does not match its size.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "mirel_encode/png.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::FILE* stream = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (!stream) return 0;
  // Smaller caps than the program's keep each run fast; the checks are the same code.
  const mirel_encode::PngLimits limits{4096, uint64_t{1} << 22};
  auto frame = mirel_encode::decode_png_stream(stream, limits);
  std::fclose(stream);
  if (frame && frame->pixels.size() != size_t{frame->width} * frame->height * 4) std::abort();
  if (frame && (frame->width > limits.max_side || frame->height > limits.max_side)) std::abort();
  return 0;
}
