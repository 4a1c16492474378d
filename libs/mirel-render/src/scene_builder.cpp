#include "mirel_render/scene_builder.h"

#include <mirel_zoom/camera_path.h>

#include <algorithm>
#include <cmath>

#include "mirel_render/pointer_track.h"

namespace mirel_render {
namespace {

namespace mp = mirel_project;
using mp::InputEvent;

bool is_click(const InputEvent& e) { return std::holds_alternative<InputEvent::Click>(e.value); }
bool has_pos(const InputEvent& e) { return !std::holds_alternative<InputEvent::KeyType>(e.value); }

double smooth(double a) {
  a = std::clamp(a, 0.0, 1.0);
  return a * a * (3 - 2 * a);
}

Rgba faded(Rgba c, double opacity) {
  c.a = static_cast<float>(c.a * opacity);
  return c;
}

Vec2 scaled(Vec2 p, uint32_t w, uint32_t h) { return {p.x * w, p.y * h}; }

size_t char_count(std::string_view text) {
  size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

std::string_view trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n\f\v");
  return s.substr(first, last - first + 1);
}

Vec2 to_output(const Scene& s, Vec2 p) {
  return {s.dst_min.x + s.dst_size.x * (p.x - s.src_min.x) / std::max(s.src_size.x, 1e-9),
          s.dst_min.y + s.dst_size.y * (p.y - s.src_min.y) / std::max(s.src_size.y, 1e-9)};
}

bool inside_window(const Scene& s, Vec2 p) {
  return p.x >= s.src_min.x && p.x <= s.src_min.x + s.src_size.x && p.y >= s.src_min.y &&
         p.y <= s.src_min.y + s.src_size.y;
}

// Time of the last event with a position at or before t (0 when none), and of the first after t.
std::pair<double, std::optional<double>> activity_around(std::span<const InputEvent> events, double t) {
  const auto split =
      std::upper_bound(events.begin(), events.end(), t, [](double x, const InputEvent& e) { return x < e.t(); });
  double last = 0.0;
  for (auto it = split; it != events.begin();) {
    --it;
    if (has_pos(*it)) {
      last = it->t();
      break;
    }
  }
  std::optional<double> next;
  for (auto it = split; it != events.end(); ++it)
    if (has_pos(*it)) {
      next = it->t();
      break;
    }
  return {last, next};
}

double click_pulse(std::span<const InputEvent> events, double t) {
  const auto split =
      std::upper_bound(events.begin(), events.end(), t, [](double x, const InputEvent& e) { return x < e.t(); });
  for (auto it = split; it != events.begin();) {
    --it;
    const double age = t - it->t();
    if (age > 0.28) return 0.0;
    if (is_click(*it)) return age < 0.06 ? age / 0.06 : 1 - smooth((age - 0.06) / 0.22);
  }
  return 0.0;
}

}  // namespace

FrameLayout frame_layout(uint32_t width, uint32_t height, const mp::FrameStyle& frame, double center_x, double center_y,
                         double zoom, const std::optional<mp::CropRect>& crop, mp::Aspect aspect, double crop_width,
                         double crop_height) {
  FrameLayout out;
  const double W = width;
  const double H = height;
  const double r = std::min(1.0 / std::max(zoom, 1.0), 1.0);
  if (aspect == mp::Aspect::Vertical) {
    const double crop_aspect = crop_width / crop_height;
    const double u = (W / H) * r / crop_aspect;
    Vec2 size = u > 1 ? Vec2{1.0, std::min(1.0 / ((W / H) * crop_aspect), 1.0)} : Vec2{u, r};
    const double hx = size.x / 2;
    const double hy = size.y / 2;
    Vec2 min{std::clamp(center_x, hx, std::max(hx, 1 - hx)) - hx, std::clamp(center_y, hy, std::max(hy, 1 - hy)) - hy};
    if (crop) {
      const Vec2 lo{std::max(min.x, crop->x), std::max(min.y, crop->y)};
      const Vec2 hi{std::min(min.x + size.x, crop->x + crop->w), std::min(min.y + size.y, crop->y + crop->h)};
      min = lo;
      size = {std::max(hi.x - lo.x, 1e-4), std::max(hi.y - lo.y, 1e-4)};
    }
    out.src_min = min;
    out.src_size = size;
  } else {
    Vec2 min{center_x - r / 2, center_y - r / 2};
    Vec2 size{r, r};
    if (crop) {
      const Vec2 m1{min.x * crop->w + crop->x, min.y * crop->h + crop->y};
      const Vec2 end{std::min(m1.x + r * crop->w, crop->x + crop->w), std::min(m1.y + r * crop->h, crop->y + crop->h)};
      const Vec2 m2{std::max(m1.x, crop->x), std::max(m1.y, crop->y)};
      min = m2;
      size = {std::max(end.x - m2.x, 1e-4), std::max(end.y - m2.y, 1e-4)};
    }
    out.src_min = min;
    out.src_size = size;
  }
  const double side = std::min(W, H);
  const double m = std::max(frame.padding * side, 0.0);
  out.dst_min = {m, m};
  out.dst_size = {std::max(W - 2 * m, 1.0), std::max(H - 2 * m, 1.0)};
  out.corner_radius = std::max(frame.corner_radius * side, 0.0);
  return out;
}

double range_opacity(const mp::TimeRange& range, double t) {
  if (!(range.start <= t && t < range.end)) return 0.0;
  double a = 1.0;
  if (range.fade_in > 0 && t < range.start + range.fade_in) a = std::min((t - range.start) / range.fade_in, 1.0);
  double b = 1.0;
  if (range.fade_out > 0 && t > range.end - range.fade_out) b = (range.end - t) / range.fade_out;
  return std::clamp(std::min(a, b), 0.0, 1.0);
}

Scene build_scene(const mp::Project& project, const mirel_zoom::CameraPath* path, uint32_t width, uint32_t height,
                  double t) {
  return build_scene(project, project.events, path, width, height, t);
}

Scene build_scene(const mp::Project& project, std::span<const InputEvent> events, const mirel_zoom::CameraPath* path,
                  uint32_t width, uint32_t height, double t) {
  Scene s;
  const double W = width;
  const double H = height;

  const auto sample = mirel_zoom::camera_at(path, t);
  auto crop_side = [](double side, double fraction) {
    const double v = std::clamp(std::round(side * fraction), 0.0, 4294967295.0);
    return v < 3 ? 2.0 : v;
  };
  double cw = project.source.width;
  double ch = project.source.height;
  if (project.crop) {
    cw = crop_side(project.source.width, project.crop->w);
    ch = crop_side(project.source.height, project.crop->h);
  }
  if (cw < 3) cw = 2;
  if (ch < 3) ch = 2;
  const FrameLayout layout =
      frame_layout(width, height, project.frame, sample.x, sample.y, sample.zoom, project.crop, project.aspect, cw, ch);
  s.src_min = layout.src_min;
  s.src_size = layout.src_size;
  s.dst_min = layout.dst_min;
  s.dst_size = layout.dst_size;
  s.corner_radius = layout.corner_radius;

  if (project.motion_blur) {
    const auto before = mirel_zoom::camera_at(path, std::max(t - 1.0 / 60, 0.0));
    const FrameLayout prev = frame_layout(width, height, project.frame, before.x, before.y, before.zoom, project.crop,
                                          project.aspect, cw, ch);
    s.prev_src_min = prev.src_min;
    s.prev_src_size = prev.src_size;
    const double kx = s.dst_size.x / std::max(s.src_size.x, 1e-9);
    const double ky = s.dst_size.y / std::max(s.src_size.y, 1e-9);
    const double shift =
        std::max({std::abs(prev.src_min.x - s.src_min.x) * kx, std::abs(prev.src_min.y - s.src_min.y) * ky,
                  std::abs((prev.src_min.x + prev.src_size.x) - (s.src_min.x + s.src_size.x)) * kx,
                  std::abs((prev.src_min.y + prev.src_size.y) - (s.src_min.y + s.src_size.y)) * ky});
    s.motion_blur = shift >= 0.5;
  }

  std::vector<SceneShape> text_backgrounds;
  for (const auto& text : project.texts) {
    const double opacity = range_opacity(text.range, t);
    if (opacity <= 0) continue;
    const double fs = text.font_size * H;
    if (text.background) {
      size_t lines = 1;
      size_t longest = 0;
      size_t current = 0;
      size_t start = 0;
      for (size_t i = 0; i <= text.text.size(); ++i) {
        if (i == text.text.size() || text.text[i] == '\n') {
          current = char_count(std::string_view(text.text).substr(start, i - start));
          longest = std::max(longest, current);
          if (i < text.text.size()) ++lines;
          start = i + 1;
        }
      }
      text_backgrounds.push_back({{0.05F, 0.05F, 0.06F, static_cast<float>(0.7 * opacity)},
                                  {text.pos.x * W - 0.3 * fs, text.pos.y * H - 0.16 * fs, 0.6 * fs + 0.6 * fs * longest,
                                   0.32 * fs + 1.25 * fs * lines},
                                  0,
                                  true,
                                  false});
    }
    s.texts.push_back({text.text, text.font, scaled(text.pos, width, height), fs, faded(text.color, opacity), text.bold,
                       text.italic});
  }

  for (const auto& stroke : project.strokes) {
    const double opacity = range_opacity(stroke.range, t);
    if (opacity <= 0 || stroke.points.empty()) continue;
    SceneStroke out{{}, stroke.thickness * H, faded(stroke.color, opacity)};
    for (const auto& p : stroke.points) out.points.push_back(scaled(p, width, height));
    s.strokes.push_back(std::move(out));
  }

  for (const auto& arrow : project.arrows) {
    const double opacity = range_opacity(arrow.range, t);
    if (opacity <= 0) continue;
    s.arrows.push_back({faded(arrow.color, opacity), scaled(arrow.from, width, height), scaled(arrow.to, width, height),
                        arrow.thickness * H, arrow.style == mp::ArrowStyle::DoubleArrow,
                        arrow.style != mp::ArrowStyle::Line});
  }

  std::vector<SceneShape> bands;
  std::vector<SceneShape> boxes;
  for (const auto& box : project.highlights) {
    const double opacity = range_opacity(box.range, t);
    if (opacity <= 0) continue;
    const Rect px{box.rect.x * W, box.rect.y * H, box.rect.w * W, box.rect.h * H};
    switch (box.shape) {
      case mp::HighlightShape::Rect:
      case mp::HighlightShape::Ellipse:
        boxes.push_back(
            {faded(box.color, opacity), px, box.thickness * H, box.filled, box.shape == mp::HighlightShape::Ellipse});
        break;
      case mp::HighlightShape::Mask:
        if (box.mask_style == mp::MaskStyle::Black)
          boxes.push_back({{0.04F, 0.04F, 0.05F, static_cast<float>(opacity)}, px, 0, true, false});
        else
          s.masks.push_back({px, static_cast<uint8_t>(box.mask_style == mp::MaskStyle::Pixelate ? 1 : 2)});
        break;
      case mp::HighlightShape::Spotlight: {
        const double x0 = std::clamp(box.rect.x, 0.0, 1.0) * W;
        const double y0 = std::clamp(box.rect.y, 0.0, 1.0) * H;
        const double x1 = std::clamp(box.rect.x + box.rect.w, 0.0, 1.0) * W;
        const double y1 = std::clamp(box.rect.y + box.rect.h, 0.0, 1.0) * H;
        const Rgba c = faded(box.color, opacity);
        bands.push_back({c, {0, 0, W, std::max(y0, 0.0)}, 0, true, false});
        bands.push_back({c, {0, y1, W, std::max(H - y1, 0.0)}, 0, true, false});
        bands.push_back({c, {0, y0, std::max(x0, 0.0), std::max(y1 - y0, 0.0)}, 0, true, false});
        bands.push_back({c, {x1, y0, std::max(W - x1, 0.0), std::max(y1 - y0, 0.0)}, 0, true, false});
        break;
      }
    }
  }
  s.shapes = std::move(bands);
  s.shapes.insert(s.shapes.end(), text_backgrounds.begin(), text_backgrounds.end());
  s.shapes.insert(s.shapes.end(), boxes.begin(), boxes.end());

  if (project.show_clicks) {
    // Events are in time order: only those of the last 0.45 s can show a ring.
    const auto first = std::lower_bound(events.begin(), events.end(), t - 0.45,
                                        [](const InputEvent& e, double x) { return e.t() < x; });
    for (auto it = first; it != events.end() && it->t() <= t; ++it) {
      const auto* click = std::get_if<InputEvent::Click>(&it->value);
      if (click == nullptr) continue;
      const double age = t - click->t;
      if (age < 0 || age >= 0.45) continue;
      const double p = age / 0.45;
      const Vec2 c = to_output(s, click->pos);
      const double r = (0.008 + 0.03 * p) * H;
      s.click_rings.push_back({{1, 1, 1, static_cast<float>(0.9 * (1 - p))},
                               {c.x - r, c.y - r, 2 * r, 2 * r},
                               std::max(0.0035 * H, 1.5),
                               false,
                               true});
    }
  }

  const auto [last_activity, next_activity] = activity_around(events, t);
  if (project.cursor) {
    const double size = std::clamp(static_cast<double>(project.cursor->size), 0.5, 3.0);
    const double smoothing = std::clamp(static_cast<double>(project.cursor->smoothing), 0.0, 0.2);
    double opacity = 1.0;
    if (project.cursor->hide_idle && !project.spotlight) {
      const double fade_out = smooth((t - last_activity - 1.5) / 0.35);
      const double wake = next_activity ? 1 - smooth((*next_activity - t) / 0.2) : 0.0;
      opacity = std::max(1 - fade_out, wake);
    }
    auto p = smoothed_pointer(events, t, smoothing);
    if (p && inside_window(s, *p) && opacity > 0.005) {
      s.cursor_visible = true;
      s.cursor_pos = to_output(s, *p);
      s.cursor_height = size * 0.021 * s.dst_size.y / std::max(s.src_size.y, 1e-9);
      s.cursor_opacity = opacity;
      s.cursor_click = click_pulse(events, t);
    }
  }

  double caption_top = -1.0;
  if (project.caption_style.visible) {
    for (auto it = project.captions.rbegin(); it != project.captions.rend(); ++it) {
      if (!(it->range.start <= t && t < it->range.end)) continue;
      const std::string_view text = trimmed(it->text);
      if (text.empty()) break;
      SceneCaption caption;
      caption.text = std::string(text);
      if (project.caption_style.show_translation && it->translation && !trimmed(*it->translation).empty())
        caption.translation = std::string(trimmed(*it->translation));
      const double fs = std::clamp(static_cast<double>(project.caption_style.size), 0.025, 0.09) * H;
      caption.size = fs;
      caption.center_x = s.dst_min.x + s.dst_size.x / 2;
      caption.max_width = 0.86 * s.dst_size.x;
      caption.at_top = project.caption_style.position == mp::CaptionPosition::top;
      caption.anchor_y = caption.at_top ? s.dst_min.y + 0.8 * fs : s.dst_min.y + s.dst_size.y - 0.8 * fs;
      if (!caption.at_top) {
        const double lines =
            std::clamp(std::ceil(char_count(caption.text) * fs * 0.55 / std::max(caption.max_width, 1.0)), 1.0, 3.0);
        double block = 0.5 * fs + lines * 1.25 * fs;
        if (caption.translation) block += 0.9375 * fs;
        caption_top = caption.anchor_y - block;
      }
      s.caption = std::move(caption);
      break;
    }
  }

  if (project.show_keys) {
    std::vector<const mp::KeyTap*> live;
    for (const auto& tap : project.key_taps)
      if (tap.t <= t && t < tap.t + 1.1) live.push_back(&tap);
    const double fs = 0.034 * H;
    const double bh = 1.8 * fs;
    const double step = bh + 0.012 * H;
    const double base = caption_top >= 0 ? std::min(0.94 * H, caption_top - 0.012 * H) : 0.94 * H;
    for (size_t i = 0; i < std::min<size_t>(live.size(), 3); ++i) {
      const mp::KeyTap& tap = *live[live.size() - 1 - i];
      const double age = t - tap.t;
      const double fade = age <= 0.85 ? 1.0 : std::clamp((1.1 - age) * 4, 0.0, 1.0);
      const double chars = static_cast<double>(char_count(tap.label));
      const double bw = 1.4 * fs + 0.62 * fs * chars;
      const double y = base - bh - static_cast<double>(i) * step;
      s.key_badges.push_back(
          {{0.04F, 0.04F, 0.05F, static_cast<float>(0.82 * fade)}, {W / 2 - bw / 2, y, bw, bh}, 0, true, false});
      s.key_labels.push_back({tap.label,
                              "",
                              {W / 2 - 0.31 * fs * chars, y + (bh - 1.25 * fs) / 2},
                              fs,
                              {1, 1, 1, static_cast<float>(fade)},
                              true,
                              false});
    }
  }

  if (project.camera && project.camera->visible) {
    const mp::CameraOverlay& cam = *project.camera;
    const double h = std::clamp(static_cast<double>(cam.size), 0.12, 0.6) * H;
    const double w = cam.shape == mp::CameraShape::wide ? h * 16 / 9 : h;
    const double m = 0.035 * H;
    const bool left = cam.corner == mp::CameraCorner::top_left || cam.corner == mp::CameraCorner::bottom_left;
    const bool top = cam.corner == mp::CameraCorner::top_left || cam.corner == mp::CameraCorner::top_right;
    const double x = left ? s.dst_min.x + m : s.dst_min.x + s.dst_size.x - m - w;
    const double y = top ? s.dst_min.y + m : s.dst_min.y + s.dst_size.y - m - h;
    const double radius = cam.shape == mp::CameraShape::circle   ? h * 0.5
                          : cam.shape == mp::CameraShape::square ? 0.18
                                                                 : 0.1;
    s.camera_bubble = CameraBubble{{x, y, w, h}, radius, t - cam.offset, cam.mirror};
  }

  if (project.spotlight) {
    const double smoothing =
        project.cursor ? std::clamp(static_cast<double>(project.cursor->smoothing), 0.0, 0.2) : 0.0;
    auto q = trailing_pointer(events, t, smoothing);
    if (q && inside_window(s, *q)) {
      s.spotlight_on = true;
      const Vec2 c = to_output(s, *q);
      s.spotlight_center = {static_cast<float>(c.x), static_cast<float>(c.y)};
      const double a = std::clamp((t - last_activity - 0.8) / 1.2, 0.0, 1.0);
      s.spotlight_radius = static_cast<float>(std::max(std::min(s.src_size.x, s.src_size.y), 0.25) * 0.24 *
                                              s.dst_size.y * (1 - 0.18 * smooth(a)));
      s.spotlight_dim = 0.72F;
    }
  }

  const mp::Shadow& shadow = project.frame.shadow;
  if (shadow.strength > 0 && project.frame.padding > 0) {
    s.shadow_on = true;
    s.shadow_offset = {shadow.offset.x * H, shadow.offset.y * H};
    s.shadow_color = shadow.color;
    s.shadow_blur = std::max(shadow.blur * H, 1.0);
    s.shadow_strength = static_cast<float>(std::min(shadow.strength, 1.0));
  }
  return s;
}

}  // namespace mirel_render
