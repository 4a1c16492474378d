#include "frame_uniforms.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace mirel_render {
namespace {

void put(float out[2], Vec2 v) {
  out[0] = static_cast<float>(v.x);
  out[1] = static_cast<float>(v.y);
}

void put(float out[4], const Rgba& c) {
  out[0] = c.r;
  out[1] = c.g;
  out[2] = c.b;
  out[3] = c.a;
}

}  // namespace

void cover_scale(uint32_t width, uint32_t height, uint32_t picture_width, uint32_t picture_height, float out[2]) {
  const double ao = static_cast<double>(width) / std::max<uint32_t>(height, 1);
  const double ap = static_cast<double>(picture_width) / std::max<uint32_t>(picture_height, 1);
  if (ao > ap) {
    out[0] = 1.0F;
    out[1] = static_cast<float>(ap / ao);
  } else {
    out[0] = static_cast<float>(ao / ap);
    out[1] = 1.0F;
  }
}

Uniforms composite_uniforms(const Scene& scene, const Backdrop& backdrop, uint32_t width, uint32_t height,
                            uint32_t picture_width, uint32_t picture_height, size_t first_mask) {
  Uniforms u{};
  u.out_size[0] = static_cast<float>(width);
  u.out_size[1] = static_cast<float>(height);
  put(u.src_min, scene.src_min);
  put(u.src_size, scene.src_size);
  put(u.dst_min, scene.dst_min);
  put(u.dst_size, scene.dst_size);
  u.corner_px = static_cast<float>(scene.corner_radius);
  put(u.bg, backdrop.from);
  put(u.bg2, backdrop.to);
  u.bg_dir[0] = backdrop.direction[0];
  u.bg_dir[1] = backdrop.direction[1];
  if (backdrop.blur) {
    u.bg_extra[0] = 1.0F;
    u.bg_extra[1] = std::max(backdrop.blur_radius, 0.0F);
  }
  put(u.prev_min, scene.motion_blur ? scene.prev_src_min : scene.src_min);
  put(u.prev_size, scene.motion_blur ? scene.prev_src_size : scene.src_size);
  u.blur = scene.motion_blur ? 1.0F : 0.0F;
  u.bg_image = backdrop.picture ? 1.0F : 0.0F;
  cover_scale(width, height, picture_width, picture_height, u.bg_scale);
  const size_t count = first_mask < scene.masks.size() ? std::min<size_t>(scene.masks.size() - first_mask, 8) : 0;
  u.mask_count = static_cast<uint32_t>(count);
  for (size_t i = 0; i < count; ++i) {
    const SceneMask& m = scene.masks[first_mask + i];
    u.mask_rect[i][0] = static_cast<float>(m.rect.x);
    u.mask_rect[i][1] = static_cast<float>(m.rect.y);
    u.mask_rect[i][2] = static_cast<float>(m.rect.w);
    u.mask_rect[i][3] = static_cast<float>(m.rect.h);
    u.mask_style[i][0] = m.style == 2 ? 1.0F : 0.0F;
  }
  if (scene.shadow_on) {
    put(u.shadow_offset, scene.shadow_offset);
    u.shadow_blur = static_cast<float>(scene.shadow_blur);
    u.shadow_strength = scene.shadow_strength;
    put(u.shadow_color, scene.shadow_color);
  }
  if (scene.spotlight_on) {
    u.spotlight[0] = scene.spotlight_center[0];
    u.spotlight[1] = scene.spotlight_center[1];
    u.spotlight[2] = scene.spotlight_radius;
    u.spotlight[3] = scene.spotlight_dim;
  }
  return u;
}

void set_blur_scale(Uniforms& u, uint32_t source_width, uint32_t source_height) {
  const double dims[2] = {static_cast<double>(source_width), static_cast<double>(source_height)};
  for (int i = 0; i < 2; ++i)
    u.blur_scale[i] = static_cast<float>(std::max(dims[i], u.dst_size[i] / std::max<double>(u.src_size[i], 1e-9)));
}

namespace {

// The least factor of `taps` above 1, or 1 for a prime count.
uint32_t least_factor(uint32_t taps) {
  for (uint32_t f = 2; f * f <= taps; ++f)
    if (taps % f == 0) return f;
  return 1;
}

}  // namespace

std::optional<Smear> motion_smear(const Uniforms& u, uint32_t source_width, uint32_t source_height,
                                  PanSmear pan_smear) {
  if (u.blur <= 0.5F) return std::nullopt;
  const double dims[2] = {static_cast<double>(source_width), static_cast<double>(source_height)};
  // The move from the earlier crop to this one at local point l (0..1 across the frame) is
  // shift + l * grow on each axis.
  double shift[2];
  double grow[2];
  double size[2];
  bool pan = true;
  for (int i = 0; i < 2; ++i) {
    if (!std::isfinite(u.dst_size[i])) return std::nullopt;
    shift[i] = static_cast<double>(u.src_min[i]) - u.prev_min[i];
    grow[i] = static_cast<double>(u.src_size[i]) - u.prev_size[i];
    size[i] = std::max<double>(u.src_size[i], 1e-9);
    // The move differs across the frame by the change of size: a pan only when that stays far below a texel.
    pan = pan && std::abs(grow[i]) * dims[i] <= 0.01;
  }
  // The longest move in texels or output pixels: a pan's at the frame's middle, a zoom's at an edge.
  const double middle[] = {0.5};
  const double edges[] = {0.0, 1.0};
  double span = 0;
  for (int i = 0; i < 2; ++i) {
    for (const double l : pan ? std::span<const double>(middle) : std::span<const double>(edges)) {
      const double move = std::abs(shift[i] + l * grow[i]);
      span = std::max({span, move * dims[i], move / size[i] * u.dst_size[i]});
    }
  }
  if (!std::isfinite(span)) return std::nullopt;
  auto taps = static_cast<uint32_t>(std::clamp(std::ceil(span) + 1.0, 2.0, 12.0));
  Smear s{};
  if (pan) {
    // Every point moves alike: by the move at the frame's middle.
    for (int i = 0; i < 2; ++i) s.step[i] = static_cast<float>((shift[i] + 0.5 * grow[i]) / (taps - 1));
  } else {
    // A zoom's move grows across the frame; below four taps the taps themselves cost less than two
    // runs. A prime count of taps takes one more, so that it splits in two runs.
    if (taps < 4) return std::nullopt;
    if (least_factor(taps) == 1 && taps < 12) ++taps;
    // At source point x = src_min + l * src_size the step is (shift + (x - src_min) / src_size * grow) / (taps - 1).
    for (int i = 0; i < 2; ++i) {
      const double per_unit = grow[i] / size[i];
      s.step[i] = static_cast<float>((shift[i] - u.src_min[i] * per_unit) / (taps - 1));
      s.grow[i] = static_cast<float>(per_unit / (taps - 1));
    }
  }
  // The second run takes the least factor of the taps; a prime count is one run.
  s.second = least_factor(taps);
  s.first = taps / s.second;
  if (pan && pan_smear == PanSmear::Always) return s;
  // Every output pixel takes only the taps its own move needs (a pan's are the same everywhere),
  // while the smear pass takes the first run at every source texel the frame reads: the smear only
  // where that costs less. Costs in samples of the composite, as measured on a processor's OpenGL:
  // the smear pass takes about four more a texel than its taps (a pass of its own, its picture
  // written and read again), the loop of taps about two more a pixel.
  constexpr double kSmearPassCost = 4;
  constexpr double kTapLoopCost = 2;
  const double out_area =
      std::clamp<double>(u.dst_size[0], 0, u.out_size[0]) * std::clamp<double>(u.dst_size[1], 0, u.out_size[1]);
  double mean_taps = taps;
  if (!pan) {
    constexpr int kGrid = 8;
    double tap_sum = 0;
    for (int gy = 0; gy < kGrid; ++gy) {
      for (int gx = 0; gx < kGrid; ++gx) {
        const double l[2] = {(gx + 0.5) / kGrid, (gy + 0.5) / kGrid};
        double reach = 0;
        for (int i = 0; i < 2; ++i) {
          const double move = std::abs(shift[i] + l[i] * grow[i]);
          reach = std::max({reach, move * dims[i], move / size[i] * u.dst_size[i]});
        }
        tap_sum += std::clamp(std::ceil(reach) + 1.0, 2.0, 12.0);
      }
    }
    mean_taps = tap_sum / (kGrid * kGrid);
  }
  const PixelRect r = smear_rect(u, s, source_width, source_height);
  const double source_area = static_cast<double>(r.x1 - r.x0) * (r.y1 - r.y0);
  if (source_area * (s.first + kSmearPassCost) + out_area * s.second >= out_area * (mean_taps + kTapLoopCost))
    return std::nullopt;
  return s;
}

PixelRect smear_rect(const Uniforms& u, const Smear& smear, uint32_t source_width, uint32_t source_height) {
  const double dims[2] = {static_cast<double>(source_width), static_cast<double>(source_height)};
  int32_t lo[2];
  int32_t hi[2];
  for (int i = 0; i < 2; ++i) {
    const double a = u.src_min[i];
    const double b = a + static_cast<double>(u.src_size[i]);
    // How far back the second run reaches from source point x; it changes linearly across the crop.
    const auto reach = [&](double x) {
      return (static_cast<double>(smear.step[i]) + static_cast<double>(smear.grow[i]) * x) * smear.first *
             (smear.second - 1);
    };
    // Filtering reads a texel each side; the frame's anti-aliased edge reads a pixel past the crop.
    const double margin =
        2.0 + std::abs(static_cast<double>(u.src_size[i])) * dims[i] / std::max<double>(u.dst_size[i], 1.0);
    const double t0 = (std::min(a, a - reach(a))) * dims[i] - margin;
    const double t1 = (std::max(b, b - reach(b))) * dims[i] + margin;
    lo[i] = static_cast<int32_t>(std::clamp(std::floor(t0), 0.0, dims[i]));
    hi[i] = static_cast<int32_t>(std::clamp(std::ceil(t1), 0.0, dims[i]));
  }
  return {lo[0], lo[1], hi[0], hi[1]};
}

Cam camera_uniforms(const CameraBubble& bubble, uint32_t camera_width, uint32_t camera_height, uint32_t width,
                    uint32_t height) {
  Cam c{};
  c.out_size[0] = static_cast<float>(width);
  c.out_size[1] = static_cast<float>(height);
  c.rect_min[0] = static_cast<float>(bubble.rect.x);
  c.rect_min[1] = static_cast<float>(bubble.rect.y);
  c.rect_size[0] = static_cast<float>(bubble.rect.w);
  c.rect_size[1] = static_cast<float>(bubble.rect.h);
  const double ab = bubble.rect.w / std::max(bubble.rect.h, 1e-9);
  const double ac = static_cast<double>(camera_width) / camera_height;
  double sx = 1.0;
  double sy = 1.0;
  if (ab < ac)
    sx = ab / ac;
  else
    sy = ac / ab;
  c.uv_min[0] = static_cast<float>(bubble.mirror ? (1 + sx) / 2 : (1 - sx) / 2);
  c.uv_min[1] = static_cast<float>((1 - sy) / 2);
  c.uv_size[0] = static_cast<float>(bubble.mirror ? -sx : sx);
  c.uv_size[1] = static_cast<float>(sy);
  c.radius = static_cast<float>(bubble.radius);
  c.shadow = static_cast<float>(std::max(0.06 * bubble.rect.h, 2.0));
  return c;
}

}  // namespace mirel_render
