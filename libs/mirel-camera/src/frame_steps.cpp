#include "mirel_camera/frame_steps.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace mirel_camera {

std::vector<uint8_t> pack_rows(std::span<const uint8_t> buffer, RowLayout layout, uint32_t width, uint32_t height) {
  if (width == 0 || height == 0) return {};
  const uint64_t row_bytes = uint64_t{width} * 4;
  std::vector<uint8_t> out;
  const uint8_t* first = nullptr;
  int64_t step = 0;
  if (layout.two_d) {
    // Rows follow the first one at the pitch; a span cannot reach rows before its start, so a
    // bottom-up 2-D buffer gives nothing.
    if (layout.pitch < 0) return {};
    auto pitch = static_cast<uint64_t>(layout.pitch);
    if (buffer.size() < (height - 1) * pitch + row_bytes) return {};
    first = buffer.data();
    step = layout.pitch;
  } else {
    uint64_t pitch = std::max<uint64_t>(static_cast<uint64_t>(std::llabs(layout.pitch)), row_bytes);
    uint64_t needed = (height - 1) * pitch + row_bytes;
    if (buffer.size() < needed) return {};
    if (layout.pitch >= 0) {
      first = buffer.data();
      step = static_cast<int64_t>(pitch);
    } else {
      first = buffer.data() + (height - 1) * pitch;
      step = -static_cast<int64_t>(pitch);
    }
  }
  out.resize(row_bytes * height);
  uint8_t* dst = out.data();
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* src = first + static_cast<int64_t>(y) * step;
    for (uint32_t x = 0; x < width; ++x) {
      dst[0] = src[0];
      dst[1] = src[1];
      dst[2] = src[2];
      dst[3] = 255;
      dst += 4;
      src += 4;
    }
  }
  return out;
}

std::vector<uint8_t> scale_picture(std::span<const uint8_t> bgra, uint32_t width, uint32_t height, uint32_t out_width,
                                   uint32_t out_height) {
  std::vector<uint8_t> out(size_t{out_width} * out_height * 4);
  if (width == 0 || height == 0 || bgra.size() < size_t{width} * height * 4) return out;
  std::vector<uint32_t> x0(out_width), x1(out_width);
  for (uint32_t j = 0; j < out_width; ++j) {
    x0[j] = static_cast<uint32_t>(uint64_t{j} * width / out_width);
    x1[j] = std::max(static_cast<uint32_t>(uint64_t{j + 1} * width / out_width), x0[j] + 1);
  }
  uint8_t* dst = out.data();
  for (uint32_t i = 0; i < out_height; ++i) {
    uint32_t y0 = static_cast<uint32_t>(uint64_t{i} * height / out_height);
    uint32_t y1 = std::max(static_cast<uint32_t>(uint64_t{i + 1} * height / out_height), y0 + 1);
    for (uint32_t j = 0; j < out_width; ++j) {
      uint64_t sum[4] = {0, 0, 0, 0};
      for (uint32_t y = y0; y < y1; ++y) {
        const uint8_t* src = bgra.data() + (size_t{y} * width + x0[j]) * 4;
        for (uint32_t x = x0[j]; x < x1[j]; ++x, src += 4) {
          sum[0] += src[0];
          sum[1] += src[1];
          sum[2] += src[2];
          sum[3] += src[3];
        }
      }
      uint64_t area = uint64_t{y1 - y0} * (x1[j] - x0[j]);
      for (int c = 0; c < 4; ++c) *dst++ = static_cast<uint8_t>((sum[c] + area / 2) / area);
    }
  }
  return out;
}

StampResult stamp_sample(WriterState state, double offset, int64_t arrival_tick, int64_t start_tick, int64_t frequency,
                         int64_t sample_time_hns) {
  double f = static_cast<double>(frequency < 2 ? 1 : frequency);
  double q = static_cast<double>(arrival_tick - start_tick) / f;
  double s = static_cast<double>(sample_time_hns) / 10'000'000.0;
  if (state != WriterState::OffsetKnown) offset = q - s;
  double time = s + offset;
  if (!(std::fabs(time - q) <= 0.25)) {
    offset = q - s;
    time = s + offset;
  }
  return {time, offset};
}

}  // namespace mirel_camera
