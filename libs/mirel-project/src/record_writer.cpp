#include "record_writer.h"

namespace mirel_project::record_writer {
namespace {

void f64_field(JsonWriter& w, std::string_view key, double v) {
  w.key(key);
  w.value_f64(v);
}
void f32_field(JsonWriter& w, std::string_view key, float v) {
  w.key(key);
  w.value_f32(v);
}
void bool_field(JsonWriter& w, std::string_view key, bool v) {
  w.key(key);
  w.value_bool(v);
}
void u32_field(JsonWriter& w, std::string_view key, std::uint32_t v) {
  w.key(key);
  w.value_u32(v);
}
void string_field(JsonWriter& w, std::string_view key, std::string_view v) {
  w.key(key);
  w.value_string(v);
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
    w.key("from");
    write_color(w, gradient->from);
    w.key("to");
    write_color(w, gradient->to);
    f64_field(w, "angle_deg", gradient->angle_deg);
    w.end_object();
  } else if (const auto* image = std::get_if<Background::Image>(&b.value)) {
    w.key("Image");
    w.begin_object();
    string_field(w, "path", image->path);
    w.end_object();
  } else {
    w.key("Blur");
    w.begin_object();
    f64_field(w, "radius", std::get<Background::Blur>(b.value).radius);
    w.end_object();
  }
  w.end_object();
}

void write_frame_style(JsonWriter& w, const FrameStyle& f) {
  w.begin_object();
  w.key("background");
  write_background(w, f.background);
  f64_field(w, "padding", f.padding);
  f64_field(w, "corner_radius", f.corner_radius);
  w.key("shadow");
  w.begin_object();
  w.key("offset");
  write_point(w, f.shadow.offset);
  f64_field(w, "blur", f.shadow.blur);
  w.key("color");
  write_color(w, f.shadow.color);
  f64_field(w, "strength", f.shadow.strength);
  w.end_object();
  w.end_object();
}

void write_zoom_config(JsonWriter& w, const ZoomConfig& z) {
  w.begin_object();
  f64_field(w, "amount", z.amount);
  f64_field(w, "hl_zoom", z.hl_zoom);
  f64_field(w, "hl_pan", z.hl_pan);
  f64_field(w, "hl_cursor", z.hl_cursor);
  f64_field(w, "hold", z.hold);
  f64_field(w, "pre_roll", z.pre_roll);
  f64_field(w, "merge_gap", z.merge_gap);
  f64_field(w, "merge_radius", z.merge_radius);
  f64_field(w, "dead_zone", z.dead_zone);
  f64_field(w, "edge_snap_ratio", z.edge_snap_ratio);
  f64_field(w, "min_rezoom_interval", z.min_rezoom_interval);
  bool_field(w, "auto_zoom_on_click", z.auto_zoom_on_click);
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
        f64_field(w, "t", ev.t);
        if constexpr (!std::is_same_v<T, InputEvent::KeyType>) {
          w.key("pos");
          write_point(w, ev.pos);
        }
        if constexpr (std::is_same_v<T, InputEvent::Click>)
          string_field(w, "button", kMouseButtonNames[int(ev.button)]);
        if constexpr (std::is_same_v<T, InputEvent::Scroll>) f64_field(w, "delta", ev.delta);
      },
      e.value);
  w.end_object();
  w.end_object();
}

void write_key_tap(JsonWriter& w, const KeyTap& k) {
  w.begin_object();
  f64_field(w, "t", k.t);
  string_field(w, "label", k.label);
  w.end_object();
}

}  // namespace

void write_text(JsonWriter& w, const TextAnnotation& t) {
  w.begin_object();
  u32_field(w, "id", t.id);
  string_field(w, "text", t.text);
  w.key("pos");
  write_point(w, t.pos);
  f32_field(w, "font_size", t.font_size);
  w.key("color");
  write_color(w, t.color);
  bool_field(w, "bold", t.bold);
  bool_field(w, "italic", t.italic);
  bool_field(w, "background", t.background);
  string_field(w, "font", t.font);
  w.key("range");
  write_time_range(w, t.range);
  w.end_object();
}

void write_arrow(JsonWriter& w, const ArrowAnnotation& a) {
  w.begin_object();
  u32_field(w, "id", a.id);
  w.key("from");
  write_point(w, a.from);
  w.key("to");
  write_point(w, a.to);
  w.key("color");
  write_color(w, a.color);
  f32_field(w, "thickness", a.thickness);
  string_field(w, "style", kArrowStyleNames[int(a.style)]);
  w.key("range");
  write_time_range(w, a.range);
  w.end_object();
}

void write_box(JsonWriter& w, const HighlightBox& b) {
  w.begin_object();
  u32_field(w, "id", b.id);
  w.key("rect");
  write_rect(w, b.rect);
  w.key("color");
  write_color(w, b.color);
  f32_field(w, "thickness", b.thickness);
  bool_field(w, "filled", b.filled);
  string_field(w, "shape", kShapeNames[int(b.shape)]);
  string_field(w, "mask_style", kMaskStyleNames[int(b.mask_style)]);
  w.key("range");
  write_time_range(w, b.range);
  w.end_object();
}

void write_stroke(JsonWriter& w, const StrokeAnnotation& s) {
  w.begin_object();
  u32_field(w, "id", s.id);
  w.key("points");
  write_array(w, s.points, write_point);
  w.key("color");
  write_color(w, s.color);
  f32_field(w, "thickness", s.thickness);
  w.key("range");
  write_time_range(w, s.range);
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
  f64_field(w, "x", r.x);
  f64_field(w, "y", r.y);
  f64_field(w, "w", r.w);
  f64_field(w, "h", r.h);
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
  f32_field(w, "r", c.r);
  f32_field(w, "g", c.g);
  f32_field(w, "b", c.b);
  f32_field(w, "a", c.a);
  w.end_object();
}

void write_time_range(JsonWriter& w, const TimeRange& r) {
  w.begin_object();
  f64_field(w, "start", r.start);
  f64_field(w, "end", r.end);
  f64_field(w, "fade_in", r.fade_in);
  f64_field(w, "fade_out", r.fade_out);
  w.end_object();
}

void write_trim(JsonWriter& w, const Trim& t) {
  w.begin_object();
  f64_field(w, "start", t.start);
  f64_field(w, "end", t.end);
  w.end_object();
}

void write_speed_region(JsonWriter& w, const SpeedRegion& r) {
  w.begin_object();
  f64_field(w, "start", r.start);
  f64_field(w, "end", r.end);
  f64_field(w, "factor", r.factor);
  w.end_object();
}

void write_zoom_keyframe(JsonWriter& w, const ZoomKeyframe& z) {
  w.begin_object();
  f64_field(w, "start", z.start);
  f64_field(w, "end", z.end);
  f64_field(w, "amount", z.amount);
  w.key("mode");
  if (const auto* manual = std::get_if<ZoomMode::Manual>(&z.mode.value)) {
    w.begin_object();
    w.key("Manual");
    w.begin_object();
    w.key("pos");
    write_point(w, manual->pos);
    w.end_object();
    w.end_object();
  } else {
    w.value_string("Auto");
  }
  f64_field(w, "edge_snap_ratio", z.edge_snap_ratio);
  string_field(w, "style", kZoomStyleNames[int(z.style)]);
  w.end_object();
}

void write_audio_track(JsonWriter& w, const AudioTrack& a) {
  w.begin_object();
  string_field(w, "kind", audio_source_name(a.kind));
  f64_field(w, "offset", a.offset);
  f32_field(w, "gain", a.gain);
  bool_field(w, "muted", a.muted);
  bool_field(w, "denoise", a.denoise);
  bool_field(w, "level", a.level);
  w.end_object();
}

void write_camera_overlay(JsonWriter& w, const CameraOverlay& c) {
  w.begin_object();
  bool_field(w, "visible", c.visible);
  string_field(w, "corner", camera_corner_name(c.corner));
  f32_field(w, "size", c.size);
  string_field(w, "shape", camera_shape_name(c.shape));
  bool_field(w, "mirror", c.mirror);
  f64_field(w, "offset", c.offset);
  bool_field(w, "auto_place", c.auto_place);
  w.end_object();
}

void write_cursor_style(JsonWriter& w, const CursorStyle& c) {
  w.begin_object();
  f32_field(w, "size", c.size);
  f32_field(w, "smoothing", c.smoothing);
  bool_field(w, "hide_idle", c.hide_idle);
  w.end_object();
}

void write_caption(JsonWriter& w, const Caption& c) {
  w.begin_object();
  u32_field(w, "id", c.id);
  string_field(w, "text", c.text);
  w.key("range");
  write_time_range(w, c.range);
  w.key("translation");
  if (c.translation)
    w.value_string(*c.translation);
  else
    w.value_null();
  w.end_object();
}

void write_caption_style(JsonWriter& w, const CaptionStyle& s) {
  w.begin_object();
  bool_field(w, "visible", s.visible);
  f32_field(w, "size", s.size);
  string_field(w, "position", caption_position_name(s.position));
  bool_field(w, "show_translation", s.show_translation);
  w.end_object();
}

void write_project(JsonWriter& w, const Project& p) {
  w.begin_object();
  u32_field(w, "schema", p.schema);
  w.key("source");
  w.begin_object();
  string_field(w, "path", p.source.path);
  u32_field(w, "width", p.source.width);
  u32_field(w, "height", p.source.height);
  f64_field(w, "fps", p.source.fps);
  f64_field(w, "duration", p.source.duration);
  w.end_object();
  w.key("zoom_config");
  write_zoom_config(w, p.zoom_config);
  w.key("zooms");
  write_array(w, p.zooms, write_zoom_keyframe);
  w.key("events");
  write_array(w, p.events, write_input_event);
  w.key("texts");
  write_array(w, p.texts, write_text);
  w.key("arrows");
  write_array(w, p.arrows, write_arrow);
  w.key("highlights");
  write_array(w, p.highlights, write_box);
  w.key("strokes");
  write_array(w, p.strokes, write_stroke);
  w.key("trim");
  write_nullable(w, p.trim, write_trim);
  w.key("speed_regions");
  write_array(w, p.speed_regions, write_speed_region);
  w.key("cuts");
  write_array(w, p.cuts, write_trim);
  bool_field(w, "show_clicks", p.show_clicks);
  bool_field(w, "click_sound", p.click_sound);
  w.key("key_taps");
  write_array(w, p.key_taps, write_key_tap);
  bool_field(w, "show_keys", p.show_keys);
  w.key("crop");
  write_nullable(w, p.crop, write_rect);
  w.key("frame");
  write_frame_style(w, p.frame);
  string_field(w, "aspect", aspect_name(p.aspect));
  w.key("audio");
  write_array(w, p.audio, write_audio_track);
  bool_field(w, "pointer_captured", p.pointer_captured);
  w.key("cursor");
  write_nullable(w, p.cursor, write_cursor_style);
  bool_field(w, "motion_blur", p.motion_blur);
  w.key("camera");
  write_nullable(w, p.camera, write_camera_overlay);
  w.key("captions");
  write_array(w, p.captions, write_caption);
  w.key("caption_style");
  write_caption_style(w, p.caption_style);
  bool_field(w, "spotlight", p.spotlight);
  w.end_object();
}

}  // namespace mirel_project::record_writer
