#include "tarno_lib/edits/look_edits.h"

#include <algorithm>
#include <cmath>

#include "mirel_project/presets.h"

namespace tarno_lib::edits {

using mirel_platform::fail_text;
using mirel_platform::Status;
using mirel_project::Background;
using mirel_project::Color;
using mirel_project::FrameStyle;
using mirel_project::Project;

namespace {

constexpr double kU32Max = 4294967295.0;

// Halves away from zero, saturated to u32 (NaN and below 0: 0).
uint32_t rounded_u32(double v) {
  if (!(v > 0)) return 0;
  return static_cast<uint32_t>(std::min(std::round(v), kU32Max));
}

uint32_t at_least_two(uint32_t side) { return side < 3 ? 2 : side; }

double aspect_ratio(mirel_project::Aspect aspect) {
  switch (aspect) {
    case mirel_project::Aspect::Widescreen:
      return 16.0 / 9.0;
    case mirel_project::Aspect::Vertical:
      return 9.0 / 16.0;
    case mirel_project::Aspect::Square:
      return 1.0;
    case mirel_project::Aspect::Portrait:
      return 3.0 / 4.0;
    case mirel_project::Aspect::Original:
      break;
  }
  return 0.0;
}

double clamp01(double v) { return std::min(std::max(v, 0.0), 1.0); }
float clamp01f(float v) { return std::min(std::max(v, 0.0f), 1.0f); }

bool is_opaque_black(const Background& b) {
  const auto* solid = std::get_if<Background::Solid>(&b.value);
  return solid && solid->color == Color{0.0f, 0.0f, 0.0f, 1.0f};
}

Background framed_background(const Background& b) { return is_opaque_black(b) ? graphite_gradient() : b; }

// Moves the annotations when a change of crop or aspect changed the canvas.
template <class Change>
void canvas_change(Project& p, Change&& change) {
  const CanvasSize before = canvas_size(p);
  change();
  const CanvasSize after = canvas_size(p);
  if (after == before) return;
  rescale_annotations(p, static_cast<double>(after.width) / before.width,
                      static_cast<double>(after.height) / before.height);
}

mirel_project::AudioTrack* first_track(Project& p, mirel_project::AudioSource kind) {
  const auto it = std::find_if(p.audio.begin(), p.audio.end(), [kind](const auto& t) { return t.kind == kind; });
  return it == p.audio.end() ? nullptr : &*it;
}

}  // namespace

CanvasSize canvas_size(const Project& p) {
  uint32_t width = p.source.width;
  uint32_t height = p.source.height;
  if (p.crop) {
    width = rounded_u32(p.source.width * p.crop->w);
    height = rounded_u32(p.source.height * p.crop->h);
  }
  width = at_least_two(width);
  height = at_least_two(height);
  if (const double ratio = aspect_ratio(p.aspect); ratio > 0) width = at_least_two(rounded_u32(ratio * height));
  return {width & ~1u, height & ~1u};
}

void rescale_annotations(Project& p, double sx, double sy) {
  const auto scale = [&](mirel_project::Point& pt) { pt = {clamp01(pt.x * sx), clamp01(pt.y * sy)}; };
  for (auto& t : p.texts) scale(t.pos);
  for (auto& a : p.arrows) {
    scale(a.from);
    scale(a.to);
  }
  for (auto& b : p.highlights) {
    b.rect = {clamp01(b.rect.x * sx), clamp01(b.rect.y * sy), clamp01(b.rect.w * sx), clamp01(b.rect.h * sy)};
  }
  for (auto& s : p.strokes)
    for (auto& pt : s.points) scale(pt);
}

void set_crop(Project& p, const std::optional<mirel_project::CropRect>& crop) {
  canvas_change(p, [&] { p.crop = crop ? mirel_project::normalize_crop(*crop) : std::nullopt; });
}

void set_canvas_aspect(Project& p, mirel_project::Aspect aspect) {
  if (p.aspect == aspect) return;
  canvas_change(p, [&] { p.aspect = aspect; });
}

Background opaque_black() { return Background{Background::Solid{{0.0f, 0.0f, 0.0f, 1.0f}}}; }

Background graphite_gradient() {
  return Background{Background::Gradient{{0.16f, 0.16f, 0.17f, 1.0f}, {0.04f, 0.04f, 0.05f, 1.0f}, 45.0}};
}

FrameStyle frame_style_for_preset(std::string_view name, const Background& background) {
  FrameStyle f;
  f.shadow.offset = {0.0, 0.012};
  f.shadow.color = {0.0f, 0.0f, 0.0f, 1.0f};
  f.shadow.blur = 0.03;
  if (name == "subtle" || name == "studio") {
    const bool studio = name == "studio";
    f.background = framed_background(background);
    f.padding = studio ? 0.075 : 0.04;
    f.corner_radius = studio ? 0.02 : 0.012;
    f.shadow.strength = studio ? 0.5 : 0.3;
  } else {
    f.background = background;
  }
  return f;
}

void set_frame_style(Project& p, double padding, double corner_radius, double shadow, double shadow_blur) {
  const double pad = std::min(0.2, std::max(0.0, padding));
  if (pad > 0.0) p.frame.background = framed_background(p.frame.background);
  p.frame.padding = pad;
  p.frame.corner_radius = std::min(0.08, std::max(0.0, corner_radius));
  p.frame.shadow.strength = std::min(1.0, std::max(0.0, shadow));
  p.frame.shadow.blur = std::min(0.1, std::max(0.005, shadow_blur));
}

void set_frame_preset(Project& p, std::string_view preset) {
  p.frame = frame_style_for_preset(preset, p.frame.background);
}

void set_background_custom(Project& p, Color from, std::optional<Color> to, double angle) {
  const auto opaque = [](Color c) { return Color{clamp01f(c.r), clamp01f(c.g), clamp01f(c.b), 1.0f}; };
  if (!to) {
    p.frame.background = Background{Background::Solid{opaque(from)}};
    return;
  }
  double degrees = std::fmod(angle, 360.0);
  if (degrees < 0) degrees += 360.0;
  // A remainder just below 0 can round up to 360 itself.
  if (degrees >= 360.0) degrees = 0.0;
  p.frame.background = Background{Background::Gradient{opaque(from), opaque(*to), degrees}};
}

void set_cursor_style(Project& p, const std::optional<mirel_project::CursorStyle>& style) {
  if (!style) {
    p.cursor.reset();
    return;
  }
  p.cursor = mirel_project::CursorStyle{std::min(std::max(style->size, 0.5f), 3.0f),
                                        std::min(std::max(style->smoothing, 0.0f), 0.2f), style->hide_idle};
}

Status set_camera_overlay(Project& p, const mirel_project::CameraOverlay& overlay) {
  if (!p.camera) return fail_text("this take has no camera");
  const double offset = p.camera->offset;
  p.camera = overlay;
  p.camera->offset = offset;
  p.camera->size = std::min(std::max(overlay.size, 0.12f), 0.6f);
  return {};
}

void set_camera_auto_place(Project& p, bool on) {
  if (p.camera) p.camera->auto_place = on;
}

Status set_audio_track(Project& p, mirel_project::AudioSource kind, float gain, bool muted) {
  auto* track = first_track(p, kind);
  if (!track) return fail_text("no such audio track");
  track->gain = std::min(std::max(gain, 0.0f), 4.0f);
  track->muted = muted;
  return {};
}

Status set_audio_cleanup(Project& p, mirel_project::AudioSource kind, bool denoise, bool level) {
  auto* track = first_track(p, kind);
  if (!track) return fail_text("no such audio track");
  track->denoise = denoise;
  track->level = level;
  return {};
}

}  // namespace tarno_lib::edits
