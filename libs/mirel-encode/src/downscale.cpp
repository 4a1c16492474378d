#include "mirel_encode/downscale.h"

#include <algorithm>
#include <vector>

namespace mirel_encode {
namespace {

// The source span [begin, end) of output index i of n over a side of `side`.
struct Span {
  uint32_t begin;
  uint32_t end;
};

std::vector<Span> spans(uint32_t side, uint32_t n) {
  std::vector<Span> out(n);
  for (uint32_t i = 0; i < n; ++i) {
    const auto begin = static_cast<uint32_t>(uint64_t{side} * i / n);
    const auto next = static_cast<uint32_t>(uint64_t{side} * (i + 1) / n);
    out[i] = {begin, std::min(side, std::max(next, begin + 1))};
  }
  return out;
}

}  // namespace

RgbaFrame downscale_rgba(const RgbaFrame& frame, uint32_t width) {
  const uint32_t src_w = frame.width;
  const uint32_t src_h = frame.height;
  if (width == 0 || width >= src_w || src_h == 0) return frame;
  const auto height = static_cast<uint32_t>(std::max<uint64_t>(1, uint64_t{width} * src_h / src_w));
  RgbaFrame out{std::vector<uint8_t>(size_t{width} * height * 4), width, height};
  const std::vector<Span> rows = spans(src_h, height);
  const std::vector<Span> cols = spans(src_w, width);
  // Column sums of the current output row's source rows, then one division per box.
  std::vector<uint64_t> sums(size_t{src_w} * 4);
  for (uint32_t y = 0; y < height; ++y) {
    std::fill(sums.begin(), sums.end(), 0);
    for (uint32_t r = rows[y].begin; r < rows[y].end; ++r) {
      const uint8_t* line = frame.pixels.data() + size_t{r} * src_w * 4;
      for (size_t i = 0; i < sums.size(); ++i) sums[i] += line[i];
    }
    const uint64_t box_rows = rows[y].end - rows[y].begin;
    uint8_t* dst = out.pixels.data() + size_t{y} * width * 4;
    for (uint32_t x = 0; x < width; ++x) {
      const uint64_t count = box_rows * (cols[x].end - cols[x].begin);
      for (uint32_t c = 0; c < 4; ++c) {
        uint64_t total = 0;
        for (uint32_t col = cols[x].begin; col < cols[x].end; ++col) total += sums[size_t{col} * 4 + c];
        dst[size_t{x} * 4 + c] = static_cast<uint8_t>(total / count);
      }
    }
  }
  return out;
}

}  // namespace mirel_encode
