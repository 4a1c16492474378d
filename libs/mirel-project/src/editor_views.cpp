#include "mirel_project/editor_views.h"

#include "mirel_platform/try.h"
#include "mirel_project/json_writer.h"
#include "mirel_project/presets.h"
#include "record_reader.h"
#include "record_writer.h"

namespace mirel_project {
namespace {

namespace rw = record_writer;

// One value in the compact layout: a record, or a list of them.
template <class T>
std::string compact(const T& value) {
  JsonWriter w(JsonWriter::Layout::compact);
  rw::write_value(w, value);
  return w.take();
}

// The colour view leaves out alpha; image and blur backdrops show a fixed dark grey.
void write_rgb(JsonWriter& w, const Color& c) {
  w.begin_array();
  w.value_f32(c.r);
  w.value_f32(c.g);
  w.value_f32(c.b);
  w.end_array();
}

void write_frame_settings(JsonWriter& w, const FrameStyle& frame) {
  static constexpr Color kNeutral{0.08f, 0.08f, 0.09f, 1.0f};
  const Background& bg = frame.background;
  const char* kind = "solid";
  Color from = kNeutral, to = kNeutral;
  double angle = 45.0;
  const std::string* image = nullptr;
  double blur = 0.0;
  if (const auto* s = std::get_if<Background::Solid>(&bg.value)) {
    from = to = s->color;
  } else if (const auto* g = std::get_if<Background::Gradient>(&bg.value)) {
    kind = "gradient";
    from = g->from;
    to = g->to;
    angle = g->angle_deg;
  } else if (const auto* i = std::get_if<Background::Image>(&bg.value)) {
    kind = "image";
    image = &i->path;
  } else {
    kind = "blur";
    blur = std::get<Background::Blur>(bg.value).radius;
  }

  w.begin_object();
  w.key("padding");
  w.value_f64(frame.padding);
  w.key("corner_radius");
  w.value_f64(frame.corner_radius);
  w.key("shadow");
  w.value_f64(frame.shadow.strength);
  w.key("shadow_blur");
  w.value_f64(frame.shadow.blur);
  w.key("bg_kind");
  w.value_string(kind);
  w.key("bg_from");
  write_rgb(w, from);
  w.key("bg_to");
  write_rgb(w, to);
  w.key("bg_angle");
  w.value_f64(angle);
  w.key("bg_image");
  if (image != nullptr)
    w.value_string(*image);
  else
    w.value_null();
  w.key("bg_blur");
  w.value_f64(blur);
  w.end_object();
}

template <class T>
mirel_platform::Result<T> read_arg(const nlohmann::json& value,
                                   mirel_platform::Status (*read)(const nlohmann::json&, T&)) {
  T out{};
  TRY(read(value, out));
  return out;
}

}  // namespace

ClipState clip_state_of(const Project& p) {
  return ClipState{p.source.duration, p.trim,          p.speed_regions,    p.cuts,         p.zooms,
                   p.show_clicks,     p.click_sound,   p.show_keys,        p.crop,         p.frame,
                   p.audio,           p.cursor,        p.pointer_captured, p.camera,       p.motion_blur,
                   p.captions,        p.caption_style, p.source.width,     p.source.height};
}

const char* frame_preset_name(double padding) {
  if (padding <= 0.0) return "none";
  if (padding < 0.06) return "subtle";
  return "studio";
}

std::string write_clip_state(const ClipState& s) {
  JsonWriter w(JsonWriter::Layout::compact);
  w.begin_object();
  w.key("duration");
  w.value_f64(s.duration);
  w.key("trim");
  rw::write_value(w, s.trim);
  w.key("speed_regions");
  rw::write_value(w, s.speed_regions);
  w.key("cuts");
  rw::write_value(w, s.cuts);
  w.key("zooms");
  rw::write_value(w, s.zooms);
  w.key("show_clicks");
  w.value_bool(s.show_clicks);
  w.key("click_sound");
  w.value_bool(s.click_sound);
  w.key("show_keys");
  w.value_bool(s.show_keys);
  w.key("crop");
  rw::write_value(w, s.crop);
  w.key("frame_preset");
  w.value_string(frame_preset_name(s.frame.padding));
  w.key("background_preset");
  w.value_string(match_background_preset(s.frame.background).value_or(""));
  w.key("frame");
  write_frame_settings(w, s.frame);
  w.key("audio");
  rw::write_value(w, s.audio);
  w.key("cursor");
  rw::write_value(w, s.cursor);
  w.key("pointer_captured");
  w.value_bool(s.pointer_captured);
  w.key("camera");
  rw::write_value(w, s.camera);
  w.key("motion_blur");
  w.value_bool(s.motion_blur);
  w.key("captions");
  rw::write_value(w, s.captions);
  w.key("caption_style");
  rw::write_value(w, s.caption_style);
  w.key("source_width");
  w.value_u32(s.source_width);
  w.key("source_height");
  w.value_u32(s.source_height);
  w.end_object();
  return w.take();
}

std::string write_speed_list(const std::vector<SpeedRegion>& regions) { return compact(regions); }
std::string write_cut_list(const std::vector<Trim>& cuts) { return compact(cuts); }
std::string write_zoom_list(const std::vector<ZoomKeyframe>& zooms) { return compact(zooms); }
std::string write_caption_list(const std::vector<Caption>& captions) { return compact(captions); }
std::string write_audio_track_list(const std::vector<AudioTrack>& tracks) { return compact(tracks); }
std::string write_color_view(const Color& color) { return compact(color); }
std::string write_time_range_view(const TimeRange& range) { return compact(range); }

std::string write_annotation_lists(const std::vector<TextAnnotation>& texts, const std::vector<ArrowAnnotation>& arrows,
                                   const std::vector<HighlightBox>& highlights,
                                   const std::vector<StrokeAnnotation>& strokes) {
  JsonWriter w(JsonWriter::Layout::compact);
  w.begin_object();
  w.key("texts");
  rw::write_value(w, texts);
  w.key("arrows");
  rw::write_value(w, arrows);
  w.key("highlights");
  rw::write_value(w, highlights);
  w.key("strokes");
  rw::write_value(w, strokes);
  w.end_object();
  return w.take();
}

mirel_platform::Result<Aspect> read_aspect_arg(const nlohmann::json& v) {
  return read_arg<Aspect>(v, record_reader::read_aspect);
}
mirel_platform::Result<CameraShape> read_camera_shape_arg(const nlohmann::json& v) {
  return read_arg<CameraShape>(v, record_reader::read_camera_shape);
}
mirel_platform::Result<CameraCorner> read_camera_corner_arg(const nlohmann::json& v) {
  return read_arg<CameraCorner>(v, record_reader::read_camera_corner);
}
mirel_platform::Result<CaptionPosition> read_caption_position_arg(const nlohmann::json& v) {
  return read_arg<CaptionPosition>(v, record_reader::read_caption_position);
}

mirel_platform::Result<Color> read_color_arg(const nlohmann::json& v) {
  return read_arg<Color>(v, record_reader::read_color_record);
}
mirel_platform::Result<Color> read_rgb_arg(const nlohmann::json& v) {
  if (v.is_array() && v.size() == 3) {
    Color c{0.0f, 0.0f, 0.0f, 1.0f};
    float* channels[] = {&c.r, &c.g, &c.b};
    for (size_t i = 0; i < 3; ++i) TRY(json_read::read_f32(v[i], *channels[i]));
    return c;
  }
  return read_color_arg(v);
}
mirel_platform::Result<CursorStyle> read_cursor_style_arg(const nlohmann::json& v) {
  return read_arg<CursorStyle>(v, record_reader::read_cursor_style);
}
mirel_platform::Result<CameraOverlay> read_camera_overlay_arg(const nlohmann::json& v) {
  return read_arg<CameraOverlay>(v, record_reader::read_camera_overlay);
}
mirel_platform::Result<CaptionStyle> read_caption_style_arg(const nlohmann::json& v) {
  return read_arg<CaptionStyle>(v, record_reader::read_caption_style);
}

}  // namespace mirel_project
