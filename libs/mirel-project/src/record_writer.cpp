#include "record_writer.h"

#include <optional>
#include <type_traits>
#include <vector>

namespace mirel_project::record_writer {
namespace {

template <class T>
constexpr bool kIsVector = false;
template <class T>
constexpr bool kIsVector<std::vector<T>> = true;
template <class T>
constexpr bool kIsOptional = false;
template <class T>
constexpr bool kIsOptional<std::optional<T>> = true;

// One member: the key, then the value in its field's own width (f64, f32, u32, a flag or a text);
// an absent optional is null.
template <class T>
void field(JsonWriter& w, std::string_view key, const T& v) {
  if constexpr (kIsOptional<T>) {
    if (!v) {
      w.key(key);
      w.value_null();
      return;
    }
    return field(w, key, *v);
  } else {
    w.key(key);
    if constexpr (std::is_same_v<T, double>) {
      w.value_f64(v);
    } else if constexpr (std::is_same_v<T, float>) {
      w.value_f32(v);
    } else if constexpr (std::is_same_v<T, bool>) {
      w.value_bool(v);
    } else if constexpr (std::is_same_v<T, std::uint32_t>) {
      w.value_u32(v);
    } else {
      w.value_string(v);
    }
  }
}

// One member written by a record's writer: the record, each item of a list, or the record or null.
template <class T, class Write>
void field(JsonWriter& w, std::string_view key, const T& v, Write&& write) {
  w.key(key);
  if constexpr (kIsVector<T>) {
    write_array(w, v, write);
  } else if constexpr (kIsOptional<T>) {
    write_nullable(w, v, write);
  } else {
    write(w, v);
  }
}

constexpr const char* kMouseButtonNames[] = {"Left", "Right", "Middle", "Other"};
constexpr const char* kZoomStyleNames[] = {"Smooth", "Snappy", "Slow"};
constexpr const char* kArrowStyleNames[] = {"Arrow", "Line", "DoubleArrow"};
constexpr const char* kShapeNames[] = {"Rect", "Ellipse", "Mask", "Spotlight"};
constexpr const char* kMaskStyleNames[] = {"Black", "Pixelate", "Blur"};

void write_background(JsonWriter& w, const Background& b) {
  w.begin_object();
  if (const auto* solid = std::get_if<Background::Solid>(&b.value)) {
    w.key("Solid");
    write_color(w, solid->color);
  } else if (const auto* gradient = std::get_if<Background::Gradient>(&b.value)) {
    w.key("Gradient");
    w.begin_object();
    field(w, "from", gradient->from, write_color);
    field(w, "to", gradient->to, write_color);
    field(w, "angle_deg", gradient->angle_deg);
    w.end_object();
  } else if (const auto* image = std::get_if<Background::Image>(&b.value)) {
    w.key("Image");
    w.begin_object();
    field(w, "path", image->path);
    w.end_object();
  } else {
    w.key("Blur");
    w.begin_object();
    field(w, "radius", std::get<Background::Blur>(b.value).radius);
    w.end_object();
  }
  w.end_object();
}

void write_frame_style(JsonWriter& w, const FrameStyle& f) {
  w.begin_object();
  field(w, "background", f.background, write_background);
  field(w, "padding", f.padding);
  field(w, "corner_radius", f.corner_radius);
  w.key("shadow");
  w.begin_object();
  field(w, "offset", f.shadow.offset, write_point);
  field(w, "blur", f.shadow.blur);
  field(w, "color", f.shadow.color, write_color);
  field(w, "strength", f.shadow.strength);
  w.end_object();
  w.end_object();
}

void write_zoom_config(JsonWriter& w, const ZoomConfig& z) {
  w.begin_object();
  field(w, "amount", z.amount);
  field(w, "hl_zoom", z.hl_zoom);
  field(w, "hl_pan", z.hl_pan);
  field(w, "hl_cursor", z.hl_cursor);
  field(w, "hold", z.hold);
  field(w, "pre_roll", z.pre_roll);
  field(w, "merge_gap", z.merge_gap);
  field(w, "merge_radius", z.merge_radius);
  field(w, "dead_zone", z.dead_zone);
  field(w, "edge_snap_ratio", z.edge_snap_ratio);
  field(w, "min_rezoom_interval", z.min_rezoom_interval);
  field(w, "auto_zoom_on_click", z.auto_zoom_on_click);
  w.end_object();
}

void write_input_event(JsonWriter& w, const InputEvent& e) {
  static constexpr const char* kNames[] = {"Move", "Click", "Scroll", "DragStart", "DragEnd", "KeyType", "ZoomMark"};
  w.begin_object();
  w.key(kNames[e.value.index()]);
  w.begin_object();
  std::visit(
      [&w](const auto& ev) {
        using T = std::decay_t<decltype(ev)>;
        field(w, "t", ev.t);
        if constexpr (!std::is_same_v<T, InputEvent::KeyType>) {
          field(w, "pos", ev.pos, write_point);
        }
        if constexpr (std::is_same_v<T, InputEvent::Click>) field(w, "button", kMouseButtonNames[int(ev.button)]);
        if constexpr (std::is_same_v<T, InputEvent::Scroll>) field(w, "delta", ev.delta);
      },
      e.value);
  w.end_object();
  w.end_object();
}

void write_key_tap(JsonWriter& w, const KeyTap& k) {
  w.begin_object();
  field(w, "t", k.t);
  field(w, "label", k.label);
  w.end_object();
}

}  // namespace

void write_text(JsonWriter& w, const TextAnnotation& t) {
  w.begin_object();
  field(w, "id", t.id);
  field(w, "text", t.text);
  field(w, "pos", t.pos, write_point);
  field(w, "font_size", t.font_size);
  field(w, "color", t.color, write_color);
  field(w, "bold", t.bold);
  field(w, "italic", t.italic);
  field(w, "background", t.background);
  field(w, "font", t.font);
  field(w, "range", t.range, write_time_range);
  w.end_object();
}

void write_arrow(JsonWriter& w, const ArrowAnnotation& a) {
  w.begin_object();
  field(w, "id", a.id);
  field(w, "from", a.from, write_point);
  field(w, "to", a.to, write_point);
  field(w, "color", a.color, write_color);
  field(w, "thickness", a.thickness);
  field(w, "style", kArrowStyleNames[int(a.style)]);
  field(w, "range", a.range, write_time_range);
  w.end_object();
}

void write_box(JsonWriter& w, const HighlightBox& b) {
  w.begin_object();
  field(w, "id", b.id);
  field(w, "rect", b.rect, write_rect);
  field(w, "color", b.color, write_color);
  field(w, "thickness", b.thickness);
  field(w, "filled", b.filled);
  field(w, "shape", kShapeNames[int(b.shape)]);
  field(w, "mask_style", kMaskStyleNames[int(b.mask_style)]);
  field(w, "range", b.range, write_time_range);
  w.end_object();
}

void write_stroke(JsonWriter& w, const StrokeAnnotation& s) {
  w.begin_object();
  field(w, "id", s.id);
  field(w, "points", s.points, write_point);
  field(w, "color", s.color, write_color);
  field(w, "thickness", s.thickness);
  field(w, "range", s.range, write_time_range);
  w.end_object();
}

const char* aspect_name(Aspect a) {
  static constexpr const char* kNames[] = {"Original", "Widescreen", "Vertical", "Square", "Portrait"};
  return kNames[int(a)];
}
const char* camera_corner_name(CameraCorner c) {
  static constexpr const char* kNames[] = {"top-left", "top-right", "bottom-left", "bottom-right"};
  return kNames[int(c)];
}
const char* camera_shape_name(CameraShape s) {
  static constexpr const char* kNames[] = {"circle", "square", "wide"};
  return kNames[int(s)];
}
const char* caption_position_name(CaptionPosition p) { return p == CaptionPosition::bottom ? "bottom" : "top"; }

void write_rect(JsonWriter& w, const Rect& r) {
  w.begin_object();
  field(w, "x", r.x);
  field(w, "y", r.y);
  field(w, "w", r.w);
  field(w, "h", r.h);
  w.end_object();
}

void write_point(JsonWriter& w, const Point& p) {
  w.begin_array();
  w.value_f64(p.x);
  w.value_f64(p.y);
  w.end_array();
}

void write_color(JsonWriter& w, const Color& c) {
  w.begin_object();
  field(w, "r", c.r);
  field(w, "g", c.g);
  field(w, "b", c.b);
  field(w, "a", c.a);
  w.end_object();
}

void write_time_range(JsonWriter& w, const TimeRange& r) {
  w.begin_object();
  field(w, "start", r.start);
  field(w, "end", r.end);
  field(w, "fade_in", r.fade_in);
  field(w, "fade_out", r.fade_out);
  w.end_object();
}

void write_trim(JsonWriter& w, const Trim& t) {
  w.begin_object();
  field(w, "start", t.start);
  field(w, "end", t.end);
  w.end_object();
}

void write_speed_region(JsonWriter& w, const SpeedRegion& r) {
  w.begin_object();
  field(w, "start", r.start);
  field(w, "end", r.end);
  field(w, "factor", r.factor);
  w.end_object();
}

void write_zoom_keyframe(JsonWriter& w, const ZoomKeyframe& z) {
  w.begin_object();
  field(w, "start", z.start);
  field(w, "end", z.end);
  field(w, "amount", z.amount);
  w.key("mode");
  if (const auto* manual = std::get_if<ZoomMode::Manual>(&z.mode.value)) {
    w.begin_object();
    w.key("Manual");
    w.begin_object();
    field(w, "pos", manual->pos, write_point);
    w.end_object();
    w.end_object();
  } else {
    w.value_string("Auto");
  }
  field(w, "edge_snap_ratio", z.edge_snap_ratio);
  field(w, "style", kZoomStyleNames[int(z.style)]);
  w.end_object();
}

void write_audio_track(JsonWriter& w, const AudioTrack& a) {
  w.begin_object();
  field(w, "kind", audio_source_name(a.kind));
  field(w, "offset", a.offset);
  field(w, "gain", a.gain);
  field(w, "muted", a.muted);
  field(w, "denoise", a.denoise);
  field(w, "level", a.level);
  w.end_object();
}

void write_camera_overlay(JsonWriter& w, const CameraOverlay& c) {
  w.begin_object();
  field(w, "visible", c.visible);
  field(w, "corner", camera_corner_name(c.corner));
  field(w, "size", c.size);
  field(w, "shape", camera_shape_name(c.shape));
  field(w, "mirror", c.mirror);
  field(w, "offset", c.offset);
  field(w, "auto_place", c.auto_place);
  w.end_object();
}

void write_cursor_style(JsonWriter& w, const CursorStyle& c) {
  w.begin_object();
  field(w, "size", c.size);
  field(w, "smoothing", c.smoothing);
  field(w, "hide_idle", c.hide_idle);
  w.end_object();
}

void write_caption(JsonWriter& w, const Caption& c) {
  w.begin_object();
  field(w, "id", c.id);
  field(w, "text", c.text);
  field(w, "range", c.range, write_time_range);
  field(w, "translation", c.translation);
  w.end_object();
}

void write_caption_style(JsonWriter& w, const CaptionStyle& s) {
  w.begin_object();
  field(w, "visible", s.visible);
  field(w, "size", s.size);
  field(w, "position", caption_position_name(s.position));
  field(w, "show_translation", s.show_translation);
  w.end_object();
}

void write_project(JsonWriter& w, const Project& p) {
  w.begin_object();
  field(w, "schema", p.schema);
  w.key("source");
  w.begin_object();
  field(w, "path", p.source.path);
  field(w, "width", p.source.width);
  field(w, "height", p.source.height);
  field(w, "fps", p.source.fps);
  field(w, "duration", p.source.duration);
  w.end_object();
  field(w, "zoom_config", p.zoom_config, write_zoom_config);
  field(w, "zooms", p.zooms, write_zoom_keyframe);
  field(w, "events", p.events, write_input_event);
  field(w, "texts", p.texts, write_text);
  field(w, "arrows", p.arrows, write_arrow);
  field(w, "highlights", p.highlights, write_box);
  field(w, "strokes", p.strokes, write_stroke);
  field(w, "trim", p.trim, write_trim);
  field(w, "speed_regions", p.speed_regions, write_speed_region);
  field(w, "cuts", p.cuts, write_trim);
  field(w, "show_clicks", p.show_clicks);
  field(w, "click_sound", p.click_sound);
  field(w, "key_taps", p.key_taps, write_key_tap);
  field(w, "show_keys", p.show_keys);
  field(w, "crop", p.crop, write_rect);
  field(w, "frame", p.frame, write_frame_style);
  field(w, "aspect", aspect_name(p.aspect));
  field(w, "audio", p.audio, write_audio_track);
  field(w, "pointer_captured", p.pointer_captured);
  field(w, "cursor", p.cursor, write_cursor_style);
  field(w, "motion_blur", p.motion_blur);
  field(w, "camera", p.camera, write_camera_overlay);
  field(w, "captions", p.captions, write_caption);
  field(w, "caption_style", p.caption_style, write_caption_style);
  field(w, "spotlight", p.spotlight);
  w.end_object();
}

}  // namespace mirel_project::record_writer
