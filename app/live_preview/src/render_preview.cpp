#include <algorithm>
#include <cmath>
#include <limits>

#include "mirel_preview/preview_frame.h"
#include "tarno_lib/live_preview/live_preview.h"

namespace tarno_lib::live_preview {

namespace {

// v rounded half away from zero, saturating to the signed 64-bit range; NaN counts as 0.
int64_t round_saturating(double v) {
  if (std::isnan(v)) return 0;
  const double r = std::round(v);
  if (r >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (r <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(r);
}

// ⟨side / z⟩ as the crop side: at least 1, at most side.
uint32_t crop_side(uint32_t side, double z) {
  const double r = std::round(static_cast<double>(side) / z);
  uint64_t c = std::isnan(r) || r <= 0.0 ? 0 : r >= 4294967295.0 ? 4294967295u : static_cast<uint64_t>(r);
  if (c == 0) c = 1;
  return static_cast<uint32_t>(std::min<uint64_t>(c, side));
}

// ⟨centre · side⟩ − ⌊crop / 2⌋, clamped to [0, side − crop].
uint32_t crop_start(double centre, uint32_t side, uint32_t crop) {
  const __int128 start = static_cast<__int128>(round_saturating(centre * side)) - crop / 2;
  return static_cast<uint32_t>(std::clamp<__int128>(start, 0, side - crop));
}

struct Span {
  uint32_t begin = 0;
  uint32_t count = 1;
};

// The crop columns (or rows) that each output column (or row) averages.
std::vector<Span> spans(uint32_t crop, uint32_t out) {
  std::vector<Span> result(out);
  for (uint32_t i = 0; i < out; ++i) {
    const uint64_t b = uint64_t{i} * crop / out;
    const uint64_t e = std::min<uint64_t>(uint64_t{i + 1} * crop / out, crop);
    result[i] = {static_cast<uint32_t>(b), e <= b ? 1u : static_cast<uint32_t>(e - b)};
  }
  return result;
}

}  // namespace

std::vector<uint8_t> render_preview(const PreviewCopy& held, const mirel_zoom::CameraSample& camera,
                                    std::optional<mirel_zoom::Vec2> dot, const mirel_preview::FramePublisher* buffers) {
  const uint32_t w = held.preview_width;
  const uint32_t h = held.preview_height;
  const double z = std::max(camera.zoom, 1.0);
  const uint32_t cw = crop_side(w, z);
  const uint32_t ch = crop_side(h, z);
  const uint32_t x0 = crop_start(camera.x, w, cw);
  const uint32_t y0 = crop_start(camera.y, h, ch);
  const uint32_t out_w = std::min(cw, kPreviewMaxOutWidth);
  const uint32_t out_h = std::max<uint32_t>(1, static_cast<uint32_t>(uint64_t{ch} * out_w / cw));

  std::vector<uint8_t> frame =
      buffers ? buffers->frame_buffer(out_w, out_h, 0) : mirel_preview::preview_frame_buffer(out_w, out_h, 0);
  const std::vector<Span> columns = spans(cw, out_w);
  const std::vector<Span> rows = spans(ch, out_h);
  const size_t stride = size_t{w} * 4;
  std::vector<uint32_t> sums(size_t{out_w} * 3);
  for (uint32_t j = 0; j < out_h; ++j) {
    std::fill(sums.begin(), sums.end(), 0u);
    for (uint32_t y = rows[j].begin; y < rows[j].begin + rows[j].count; ++y) {
      const uint8_t* src = held.pixels.data() + size_t{y0 + y} * stride + size_t{x0} * 4;
      uint32_t* sum = sums.data();
      for (const Span& span : columns) {
        const uint8_t* p = src + size_t{span.begin} * 4;
        for (uint32_t x = 0; x < span.count; ++x, p += 4) {
          sum[0] += p[0];
          sum[1] += p[1];
          sum[2] += p[2];
        }
        sum += 3;
      }
    }
    uint8_t* out = frame.data() + size_t{j} * out_w * 4;
    for (uint32_t i = 0; i < out_w; ++i, out += 4) {
      const uint32_t n = rows[j].count * columns[i].count;
      out[0] = static_cast<uint8_t>(sums[i * 3 + 2] / n);
      out[1] = static_cast<uint8_t>(sums[i * 3 + 1] / n);
      out[2] = static_cast<uint8_t>(sums[i * 3] / n);
      out[3] = 255;
    }
  }

  if (dot) {
    const double dx = (dot->x * w - x0) / cw * out_w;
    const double dy = (dot->y * h - y0) / ch * out_h;
    const int64_t cx = round_saturating(dx);
    const int64_t cy = round_saturating(dy);
    const int64_t r_end = std::min<int64_t>(cy > INT64_MAX - 7 ? INT64_MAX : cy + 7, out_h);
    const int64_t c_end = std::min<int64_t>(cx > INT64_MAX - 7 ? INT64_MAX : cx + 7, out_w);
    for (int64_t r = std::max<int64_t>(cy < INT64_MIN + 6 ? 0 : cy - 6, 0); r < r_end; ++r) {
      for (int64_t c = std::max<int64_t>(cx < INT64_MIN + 6 ? 0 : cx - 6, 0); c < c_end; ++c) {
        const double d = std::hypot(static_cast<double>(c) - dx, static_cast<double>(r) - dy);
        uint8_t* px = frame.data() + (static_cast<size_t>(r) * out_w + static_cast<size_t>(c)) * 4;
        if (d <= 3.2) {
          px[0] = px[1] = px[2] = 255;
        } else if (d <= 5.0) {
          px[0] = 20;
          px[1] = 20;
          px[2] = 24;
        }
      }
    }
  }
  return frame;
}

}  // namespace tarno_lib::live_preview
