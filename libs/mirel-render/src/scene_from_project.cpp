#include "mirel_render/scene_from_project.h"

#include <variant>

#include "mirel_project/project.h"

namespace mirel_render {
namespace {

namespace mp = mirel_project;

Vec2 vec(const mp::Point& p) { return {p.x, p.y}; }
Rgba rgba(const mp::Color& c) { return {c.r, c.g, c.b, c.a}; }
TimeRange range(const mp::TimeRange& r) { return {r.start, r.end, r.fade_in, r.fade_out}; }

InputEvent event(const mp::InputEvent& e) {
  return std::visit(
      [](const auto& v) -> InputEvent {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, mp::InputEvent::Move>) return {EventKind::Move, v.t, vec(v.pos)};
        if constexpr (std::is_same_v<T, mp::InputEvent::Click>) return {EventKind::Click, v.t, vec(v.pos)};
        if constexpr (std::is_same_v<T, mp::InputEvent::Scroll>) return {EventKind::Scroll, v.t, vec(v.pos)};
        if constexpr (std::is_same_v<T, mp::InputEvent::DragStart>) return {EventKind::DragStart, v.t, vec(v.pos)};
        if constexpr (std::is_same_v<T, mp::InputEvent::DragEnd>) return {EventKind::DragEnd, v.t, vec(v.pos)};
        if constexpr (std::is_same_v<T, mp::InputEvent::KeyType>) return {EventKind::KeyType, v.t, {}};
        if constexpr (std::is_same_v<T, mp::InputEvent::ZoomMark>) return {EventKind::ZoomMark, v.t, vec(v.pos)};
      },
      e.value);
}

template <class To, class From, class Fn>
std::vector<To> each(const std::vector<From>& from, Fn fn) {
  std::vector<To> out;
  out.reserve(from.size());
  for (const From& item : from) out.push_back(fn(item));
  return out;
}

}  // namespace

SceneProject scene_project_from(const mp::Project& p) {
  SceneProject s;
  s.source_width = p.source.width;
  s.source_height = p.source.height;
  s.events = each<InputEvent>(p.events, event);
  s.texts = each<TextAnnotation>(p.texts, [](const mp::TextAnnotation& a) {
    return TextAnnotation{a.text, vec(a.pos), a.font_size, rgba(a.color), a.bold, a.italic, a.background, a.font,
                          range(a.range)};
  });
  s.arrows = each<ArrowAnnotation>(p.arrows, [](const mp::ArrowAnnotation& a) {
    return ArrowAnnotation{vec(a.from), vec(a.to), rgba(a.color), a.thickness, static_cast<ArrowStyle>(a.style),
                           range(a.range)};
  });
  s.highlights = each<HighlightBox>(p.highlights, [](const mp::HighlightBox& h) {
    return HighlightBox{Rect{h.rect.x, h.rect.y, h.rect.w, h.rect.h},
                        rgba(h.color),
                        h.thickness,
                        h.filled,
                        static_cast<BoxShape>(h.shape),
                        static_cast<MaskStyle>(h.mask_style),
                        range(h.range)};
  });
  s.strokes = each<StrokeAnnotation>(p.strokes, [](const mp::StrokeAnnotation& st) {
    return StrokeAnnotation{each<Vec2>(st.points, vec), rgba(st.color), st.thickness, range(st.range)};
  });
  s.show_clicks = p.show_clicks;
  s.show_keys = p.show_keys;
  s.key_taps = each<KeyTap>(p.key_taps, [](const mp::KeyTap& k) { return KeyTap{k.t, k.label}; });
  if (p.crop) s.crop = CropRect{p.crop->x, p.crop->y, p.crop->w, p.crop->h};
  s.frame = FrameStyle{p.frame.padding, p.frame.corner_radius,
                       Shadow{vec(p.frame.shadow.offset), p.frame.shadow.blur, rgba(p.frame.shadow.color),
                              p.frame.shadow.strength}};
  s.aspect = static_cast<Aspect>(p.aspect);
  if (p.cursor) s.cursor = CursorStyle{p.cursor->size, p.cursor->smoothing, p.cursor->hide_idle};
  s.motion_blur = p.motion_blur;
  if (p.camera) {
    s.camera = CameraOverlay{p.camera->visible, static_cast<CameraCorner>(p.camera->corner), p.camera->size,
                             static_cast<CameraShape>(p.camera->shape), p.camera->mirror, p.camera->offset};
  }
  s.captions = each<Caption>(p.captions, [](const mp::Caption& c) { return Caption{c.text, range(c.range), c.translation}; });
  s.caption_style = CaptionStyle{p.caption_style.visible, p.caption_style.size,
                                 p.caption_style.position == mp::CaptionPosition::top, p.caption_style.show_translation};
  s.spotlight = p.spotlight;
  return s;
}

// The enumerations are converted by value: their orders must agree.
static_assert(int(ArrowStyle::DoubleArrow) == int(mp::ArrowStyle::DoubleArrow));
static_assert(int(BoxShape::Spotlight) == int(mp::HighlightShape::Spotlight) &&
              int(BoxShape::Mask) == int(mp::HighlightShape::Mask));
static_assert(int(MaskStyle::Blur) == int(mp::MaskStyle::Blur) && int(MaskStyle::Pixelate) == int(mp::MaskStyle::Pixelate));
static_assert(int(Aspect::Portrait) == int(mp::Aspect::Portrait) && int(Aspect::Vertical) == int(mp::Aspect::Vertical));
static_assert(int(CameraCorner::BottomLeft) == int(mp::CameraCorner::bottom_left) &&
              int(CameraCorner::TopRight) == int(mp::CameraCorner::top_right));
static_assert(int(CameraShape::Wide) == int(mp::CameraShape::wide) && int(CameraShape::Square) == int(mp::CameraShape::square));

}  // namespace mirel_render
