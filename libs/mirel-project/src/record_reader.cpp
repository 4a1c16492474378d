#include "record_reader.h"

namespace mirel_project::record_reader {
namespace {

using json_read::Field;
using json_read::Presence;
using json_read::read_bool;
using json_read::read_f32;
using json_read::read_f64;
using json_read::read_point;
using json_read::read_record;
using json_read::read_string;
using json_read::read_u32;
using json_read::read_unit_enum;

constexpr Presence kReq = Presence::required;
constexpr Presence kOpt = Presence::optional;

// Field tables: one line per key, in declaration order.
#define MP_FIELD(T, key, presence, reader)                                                           \
  Field<T> {                                                                                         \
#key, presence, [](const Json& v, T& o, [[maybe_unused]] Dialect d) -> Status { return reader; } \
  }
#define MP_F64(T, key, p) MP_FIELD(T, key, p, read_f64(v, o.key))
#define MP_F32(T, key, p) MP_FIELD(T, key, p, read_f32(v, o.key))
#define MP_U32(T, key, p) MP_FIELD(T, key, p, read_u32(v, o.key))
#define MP_BOOL(T, key, p) MP_FIELD(T, key, p, read_bool(v, o.key))
#define MP_STRING(T, key, p) MP_FIELD(T, key, p, read_string(v, o.key))
#define MP_POINT(T, key, p) MP_FIELD(T, key, p, read_point(v, o.key, d))

constexpr std::array<std::string_view, 5> kAspectNames{"Original", "Widescreen", "Vertical", "Square", "Portrait"};
constexpr std::array<std::string_view, 4> kCornerNames{"top-left", "top-right", "bottom-left", "bottom-right"};
constexpr std::array<std::string_view, 3> kShapeNames{"circle", "square", "wide"};
constexpr std::array<std::string_view, 2> kCaptionPositionNames{"bottom", "top"};
constexpr std::array<std::string_view, 2> kAudioSourceNames{"mic", "system"};
constexpr std::array<std::string_view, 4> kMouseButtonNames{"Left", "Right", "Middle", "Other"};
constexpr std::array<std::string_view, 3> kZoomStyleNames{"Smooth", "Snappy", "Slow"};
constexpr std::array<std::string_view, 2> kZoomModeNames{"Auto", "Manual"};
constexpr std::array<std::string_view, 3> kArrowStyleNames{"Arrow", "Line", "DoubleArrow"};
constexpr std::array<std::string_view, 4> kShapeBoxNames{"Rect", "Ellipse", "Mask", "Spotlight"};
constexpr std::array<std::string_view, 3> kMaskStyleNames{"Black", "Pixelate", "Blur"};
constexpr std::array<std::string_view, 4> kBackgroundNames{"Solid", "Gradient", "Image", "Blur"};
constexpr std::array<std::string_view, 7> kEventNames{"Move",    "Click",   "Scroll",  "DragStart",
                                                      "DragEnd", "KeyType", "ZoomMark"};

template <class T, std::size_t N>
Status read_list_of(const Json& v, std::vector<T>& out, std::string_view name, const std::array<Field<T>, N>& fields,
                    Dialect d) {
  return json_read::read_list(
      v, out, [&](const Json& item, T& element) { return read_record(item, element, name, fields, d); });
}

template <class T, class F>
Status read_nullable(const Json& v, std::optional<T>& out, F&& read) {
  if (v.is_null()) {
    out.reset();
    return {};
  }
  T value{};
  if (auto s = read(v, value); !s) return s;
  out = std::move(value);
  return {};
}

// Shared records.

constexpr std::array<Field<Color>, 4> kColorFields{
    {MP_F32(Color, r, kReq), MP_F32(Color, g, kReq), MP_F32(Color, b, kReq), MP_F32(Color, a, kReq)}};
Status read_color(const Json& v, Color& out, Dialect d) { return read_record(v, out, "Color", kColorFields, d); }

constexpr std::array<Field<Rect>, 4> kRectFields{
    {MP_F64(Rect, x, kReq), MP_F64(Rect, y, kReq), MP_F64(Rect, w, kReq), MP_F64(Rect, h, kReq)}};
constexpr std::array<Field<TimeRange>, 4> kTimeRangeFields{
    {MP_F64(TimeRange, start, kReq), MP_F64(TimeRange, end, kReq), MP_F64(TimeRange, fade_in, kReq),
     MP_F64(TimeRange, fade_out, kReq)}};
Status read_time_range(const Json& v, TimeRange& out, Dialect d) {
  return read_record(v, out, "TimeRange", kTimeRangeFields, d);
}

// A variant with named fields: its content must be an object.
template <class T, std::size_t N>
Status read_struct_variant(const Json* content, T& out, std::string_view name, const std::array<Field<T>, N>& fields,
                           Dialect d) {
  if (content == nullptr) return mirel_platform::fail_text("invalid type: unit variant, expected struct variant");
  if (!content->is_object()) return json_read::type_error(*content, "struct variant");
  return read_record(*content, out, name, fields, d);
}

constexpr std::array<Field<Background::Gradient>, 3> kGradientFields{
    {MP_FIELD(Background::Gradient, from, kReq, read_color(v, o.from, d)),
     MP_FIELD(Background::Gradient, to, kReq, read_color(v, o.to, d)), MP_F64(Background::Gradient, angle_deg, kReq)}};
constexpr std::array<Field<Background::Image>, 1> kImageFields{{MP_STRING(Background::Image, path, kReq)}};
constexpr std::array<Field<Background::Blur>, 1> kBlurFields{{MP_F64(Background::Blur, radius, kReq)}};

Status read_background(const Json& v, Background& out, Dialect d) {
  auto ev = json_read::read_enum_value(v);
  if (!ev) return std::unexpected(std::move(ev.error()));
  std::size_t index = 0;
  while (index < kBackgroundNames.size() && kBackgroundNames[index] != ev->name) ++index;
  switch (index) {
    case 0: {
      if (ev->content == nullptr)
        return mirel_platform::fail_text("invalid type: unit variant, expected newtype variant");
      Background::Solid solid;
      if (auto s = read_color(*ev->content, solid.color, d); !s) return s;
      out.value = solid;
      return {};
    }
    case 1: {
      Background::Gradient gradient;
      if (auto s = read_struct_variant(ev->content, gradient, "Gradient", kGradientFields, d); !s) return s;
      out.value = gradient;
      return {};
    }
    case 2: {
      Background::Image image;
      if (auto s = read_struct_variant(ev->content, image, "Image", kImageFields, d); !s) return s;
      out.value = std::move(image);
      return {};
    }
    case 3: {
      Background::Blur blur;
      if (auto s = read_struct_variant(ev->content, blur, "Blur", kBlurFields, d); !s) return s;
      out.value = blur;
      return {};
    }
    default:
      return json_read::unknown_variant(ev->name, kBackgroundNames);
  }
}

constexpr std::array<Field<Shadow>, 4> kShadowFields{{MP_POINT(Shadow, offset, kReq), MP_F64(Shadow, blur, kReq),
                                                      MP_FIELD(Shadow, color, kReq, read_color(v, o.color, d)),
                                                      MP_F64(Shadow, strength, kReq)}};
constexpr std::array<Field<FrameStyle>, 4> kFrameStyleFields{
    {MP_FIELD(FrameStyle, background, kReq, read_background(v, o.background, d)), MP_F64(FrameStyle, padding, kReq),
     MP_F64(FrameStyle, corner_radius, kReq),
     MP_FIELD(FrameStyle, shadow, kReq, read_record(v, o.shadow, "Shadow", kShadowFields, d))}};

constexpr std::array<Field<ZoomConfig>, 12> kZoomConfigFields{
    {MP_F64(ZoomConfig, amount, kOpt), MP_F64(ZoomConfig, hl_zoom, kOpt), MP_F64(ZoomConfig, hl_pan, kOpt),
     MP_F64(ZoomConfig, hl_cursor, kOpt), MP_F64(ZoomConfig, hold, kOpt), MP_F64(ZoomConfig, pre_roll, kOpt),
     MP_F64(ZoomConfig, merge_gap, kOpt), MP_F64(ZoomConfig, merge_radius, kOpt), MP_F64(ZoomConfig, dead_zone, kOpt),
     MP_F64(ZoomConfig, edge_snap_ratio, kOpt), MP_F64(ZoomConfig, min_rezoom_interval, kOpt),
     MP_BOOL(ZoomConfig, auto_zoom_on_click, kOpt)}};

constexpr std::array<Field<CaptionStyle>, 4> kCaptionStyleFields{
    {MP_BOOL(CaptionStyle, visible, kOpt), MP_F32(CaptionStyle, size, kOpt),
     MP_FIELD(CaptionStyle, position, kOpt, read_unit_enum(v, o.position, kCaptionPositionNames, d)),
     MP_BOOL(CaptionStyle, show_translation, kOpt)}};

// Timeline and input records.

constexpr std::array<Field<SourceInfo>, 5> kSourceInfoFields{
    {MP_STRING(SourceInfo, path, kReq), MP_U32(SourceInfo, width, kReq), MP_U32(SourceInfo, height, kReq),
     MP_F64(SourceInfo, fps, kReq), MP_F64(SourceInfo, duration, kReq)}};
constexpr std::array<Field<Trim>, 2> kTrimFields{{MP_F64(Trim, start, kReq), MP_F64(Trim, end, kReq)}};
constexpr std::array<Field<SpeedRegion>, 3> kSpeedRegionFields{
    {MP_F64(SpeedRegion, start, kReq), MP_F64(SpeedRegion, end, kReq), MP_F64(SpeedRegion, factor, kReq)}};
constexpr std::array<Field<KeyTap>, 2> kKeyTapFields{{MP_F64(KeyTap, t, kReq), MP_STRING(KeyTap, label, kReq)}};

constexpr std::array<Field<ZoomMode::Manual>, 1> kManualFields{{MP_POINT(ZoomMode::Manual, pos, kReq)}};

Status read_zoom_mode(const Json& v, ZoomMode& out, Dialect d) {
  auto ev = json_read::read_enum_value(v);
  if (!ev) return std::unexpected(std::move(ev.error()));
  if (ev->name == "Auto") {
    if (ev->content != nullptr && !ev->content->is_null()) return json_read::type_error(*ev->content, "unit");
    out.value = ZoomMode::Auto{};
    return {};
  }
  if (ev->name == "Manual") {
    ZoomMode::Manual manual;
    if (auto s = read_struct_variant(ev->content, manual, "Manual", kManualFields, d); !s) return s;
    out.value = manual;
    return {};
  }
  return json_read::unknown_variant(ev->name, kZoomModeNames);
}

constexpr std::array<Field<ZoomKeyframe>, 6> kZoomKeyframeFields{
    {MP_F64(ZoomKeyframe, start, kReq), MP_F64(ZoomKeyframe, end, kReq), MP_F64(ZoomKeyframe, amount, kReq),
     MP_FIELD(ZoomKeyframe, mode, kReq, read_zoom_mode(v, o.mode, d)), MP_F64(ZoomKeyframe, edge_snap_ratio, kReq),
     MP_FIELD(ZoomKeyframe, style, kOpt, read_unit_enum(v, o.style, kZoomStyleNames, d))}};

// Events are the bulk of a long take's document, so their reader is written out by hand.
Status read_input_event(const Json& v, InputEvent& out, Dialect d) {
  auto ev = json_read::read_enum_value(v);
  if (!ev) return std::unexpected(std::move(ev.error()));
  std::size_t kind = 0;
  while (kind < kEventNames.size() && kEventNames[kind] != ev->name) ++kind;
  if (kind == kEventNames.size()) return json_read::unknown_variant(ev->name, kEventNames);
  if (ev->content == nullptr) return mirel_platform::fail_text("invalid type: unit variant, expected struct variant");
  const Json& content = *ev->content;
  if (!content.is_object()) return json_read::type_error(content, "struct variant");

  const bool takes_pos = kind != 5;
  double t = 0.0;
  Point pos;
  MouseButton button = MouseButton::Left;
  double delta = 0.0;
  bool has_t = false, has_pos = false, has_extra = false;
  for (auto it = content.begin(); it != content.end(); ++it) {
    const std::string& key = it.key();
    if (key == "t") {
      if (auto s = read_f64(it.value(), t); !s) return s;
      has_t = true;
    } else if (takes_pos && key == "pos") {
      if (auto s = read_point(it.value(), pos, d); !s) return s;
      has_pos = true;
    } else if (kind == 1 && key == "button") {
      if (auto s = read_unit_enum(it.value(), button, kMouseButtonNames, d); !s) return s;
      has_extra = true;
    } else if (kind == 2 && key == "delta") {
      if (auto s = read_f64(it.value(), delta); !s) return s;
      has_extra = true;
    }
  }
  if (!has_t) return json_read::missing_field("t");
  if (takes_pos && !has_pos) return json_read::missing_field("pos");
  switch (kind) {
    case 0:
      out.value = InputEvent::Move{t, pos};
      break;
    case 1:
      if (!has_extra) return json_read::missing_field("button");
      out.value = InputEvent::Click{t, pos, button};
      break;
    case 2:
      if (!has_extra) return json_read::missing_field("delta");
      out.value = InputEvent::Scroll{t, pos, delta};
      break;
    case 3:
      out.value = InputEvent::DragStart{t, pos};
      break;
    case 4:
      out.value = InputEvent::DragEnd{t, pos};
      break;
    case 5:
      out.value = InputEvent::KeyType{t};
      break;
    default:
      out.value = InputEvent::ZoomMark{t, pos};
      break;
  }
  return {};
}

// Media records.

constexpr std::array<Field<AudioTrack>, 6> kAudioTrackFields{
    {MP_FIELD(AudioTrack, kind, kReq, read_unit_enum(v, o.kind, kAudioSourceNames, d)),
     MP_F64(AudioTrack, offset, kOpt), MP_F32(AudioTrack, gain, kOpt), MP_BOOL(AudioTrack, muted, kOpt),
     MP_BOOL(AudioTrack, denoise, kOpt), MP_BOOL(AudioTrack, level, kOpt)}};

constexpr std::array<Field<CameraOverlay>, 7> kCameraOverlayFields{
    {MP_BOOL(CameraOverlay, visible, kOpt),
     MP_FIELD(CameraOverlay, corner, kOpt, read_unit_enum(v, o.corner, kCornerNames, d)),
     MP_F32(CameraOverlay, size, kOpt),
     MP_FIELD(CameraOverlay, shape, kOpt, read_unit_enum(v, o.shape, kShapeNames, d)),
     MP_BOOL(CameraOverlay, mirror, kOpt), MP_F64(CameraOverlay, offset, kOpt),
     MP_BOOL(CameraOverlay, auto_place, kOpt)}};

constexpr std::array<Field<CursorStyle>, 3> kCursorStyleFields{
    {MP_F32(CursorStyle, size, kOpt), MP_F32(CursorStyle, smoothing, kOpt), MP_BOOL(CursorStyle, hide_idle, kOpt)}};

Status read_translation(const Json& v, std::optional<std::string>& out) {
  return read_nullable(v, out, [](const Json& value, std::string& text) { return read_string(value, text); });
}

constexpr std::array<Field<Caption>, 4> kCaptionFields{
    {MP_U32(Caption, id, kReq), MP_STRING(Caption, text, kReq),
     MP_FIELD(Caption, range, kReq, read_time_range(v, o.range, d)),
     MP_FIELD(Caption, translation, kOpt, read_translation(v, o.translation))}};

// Annotations.

constexpr std::array<Field<TextAnnotation>, 10> kTextFields{
    {MP_U32(TextAnnotation, id, kReq), MP_STRING(TextAnnotation, text, kReq), MP_POINT(TextAnnotation, pos, kReq),
     MP_F32(TextAnnotation, font_size, kReq), MP_FIELD(TextAnnotation, color, kReq, read_color(v, o.color, d)),
     MP_BOOL(TextAnnotation, bold, kOpt), MP_BOOL(TextAnnotation, italic, kOpt),
     MP_BOOL(TextAnnotation, background, kOpt), MP_STRING(TextAnnotation, font, kOpt),
     MP_FIELD(TextAnnotation, range, kReq, read_time_range(v, o.range, d))}};

constexpr std::array<Field<ArrowAnnotation>, 7> kArrowFields{
    {MP_U32(ArrowAnnotation, id, kReq), MP_POINT(ArrowAnnotation, from, kReq), MP_POINT(ArrowAnnotation, to, kReq),
     MP_FIELD(ArrowAnnotation, color, kReq, read_color(v, o.color, d)), MP_F32(ArrowAnnotation, thickness, kReq),
     MP_FIELD(ArrowAnnotation, style, kOpt, read_unit_enum(v, o.style, kArrowStyleNames, d)),
     MP_FIELD(ArrowAnnotation, range, kReq, read_time_range(v, o.range, d))}};

constexpr std::array<Field<HighlightBox>, 8> kBoxFields{
    {MP_U32(HighlightBox, id, kReq), MP_FIELD(HighlightBox, rect, kReq, read_record(v, o.rect, "Rect", kRectFields, d)),
     MP_FIELD(HighlightBox, color, kReq, read_color(v, o.color, d)), MP_F32(HighlightBox, thickness, kReq),
     MP_BOOL(HighlightBox, filled, kReq),
     MP_FIELD(HighlightBox, shape, kOpt, read_unit_enum(v, o.shape, kShapeBoxNames, d)),
     MP_FIELD(HighlightBox, mask_style, kOpt, read_unit_enum(v, o.mask_style, kMaskStyleNames, d)),
     MP_FIELD(HighlightBox, range, kReq, read_time_range(v, o.range, d))}};

Status read_points(const Json& v, std::vector<Point>& out, Dialect d) {
  return json_read::read_list(v, out, [d](const Json& item, Point& p) { return read_point(item, p, d); });
}

constexpr std::array<Field<StrokeAnnotation>, 5> kStrokeFields{
    {MP_U32(StrokeAnnotation, id, kReq), MP_FIELD(StrokeAnnotation, points, kReq, read_points(v, o.points, d)),
     MP_FIELD(StrokeAnnotation, color, kReq, read_color(v, o.color, d)), MP_F32(StrokeAnnotation, thickness, kReq),
     MP_FIELD(StrokeAnnotation, range, kReq, read_time_range(v, o.range, d))}};

// The document.

constexpr Presence kArr = Presence::required_in_array;
constexpr Dialect kDoc = Dialect::document;

constexpr std::array<Field<Project>, 27> kProjectFields{{
    MP_U32(Project, schema, kReq),
    MP_FIELD(Project, source, kReq, read_record(v, o.source, "SourceInfo", kSourceInfoFields, d)),
    MP_FIELD(Project, zoom_config, kReq, read_record(v, o.zoom_config, "ZoomConfig", kZoomConfigFields, d)),
    MP_FIELD(Project, zooms, kReq, read_list_of(v, o.zooms, "ZoomKeyframe", kZoomKeyframeFields, d)),
    MP_FIELD(Project, events, kOpt,
             json_read::read_list(v, o.events,
                                  [d](const Json& item, InputEvent& e) { return read_input_event(item, e, d); })),
    MP_FIELD(Project, texts, kReq, read_list_of(v, o.texts, "TextAnnotation", kTextFields, d)),
    MP_FIELD(Project, arrows, kReq, read_list_of(v, o.arrows, "ArrowAnnotation", kArrowFields, d)),
    MP_FIELD(Project, highlights, kReq, read_list_of(v, o.highlights, "HighlightBox", kBoxFields, d)),
    MP_FIELD(Project, strokes, kOpt, read_list_of(v, o.strokes, "StrokeAnnotation", kStrokeFields, d)),
    MP_FIELD(
        Project, trim, kArr,
        read_nullable(v, o.trim, [d](const Json& x, Trim& t) { return read_record(x, t, "Trim", kTrimFields, d); })),
    MP_FIELD(Project, speed_regions, kReq, read_list_of(v, o.speed_regions, "SpeedRegion", kSpeedRegionFields, d)),
    MP_FIELD(Project, cuts, kOpt, read_list_of(v, o.cuts, "Trim", kTrimFields, d)),
    MP_BOOL(Project, show_clicks, kOpt),
    MP_BOOL(Project, click_sound, kOpt),
    MP_FIELD(Project, key_taps, kOpt, read_list_of(v, o.key_taps, "KeyTap", kKeyTapFields, d)),
    MP_BOOL(Project, show_keys, kOpt),
    MP_FIELD(Project, crop, kOpt,
             read_nullable(v, o.crop,
                           [d](const Json& x, CropRect& c) { return read_record(x, c, "CropRect", kRectFields, d); })),
    MP_FIELD(Project, frame, kReq, read_record(v, o.frame, "FrameStyle", kFrameStyleFields, d)),
    MP_FIELD(Project, aspect, kReq, read_unit_enum(v, o.aspect, kAspectNames, d)),
    MP_FIELD(Project, audio, kOpt, read_list_of(v, o.audio, "AudioTrack", kAudioTrackFields, d)),
    MP_BOOL(Project, pointer_captured, kOpt),
    MP_FIELD(Project, cursor, kOpt,
             read_nullable(v, o.cursor,
                           [d](const Json& x, CursorStyle& c) {
                             return read_record(x, c, "CursorStyle", kCursorStyleFields, d);
                           })),
    MP_BOOL(Project, motion_blur, kOpt),
    MP_FIELD(Project, camera, kOpt,
             read_nullable(v, o.camera,
                           [d](const Json& x, CameraOverlay& c) {
                             return read_record(x, c, "CameraOverlay", kCameraOverlayFields, d);
                           })),
    MP_FIELD(Project, captions, kOpt, read_list_of(v, o.captions, "Caption", kCaptionFields, d)),
    MP_FIELD(Project, caption_style, kOpt, read_record(v, o.caption_style, "CaptionStyle", kCaptionStyleFields, d)),
    MP_BOOL(Project, spotlight, kOpt),
}};

}  // namespace

Status read_project(const Json& v, Project& out) {
  out = Project{};
  return read_record(v, out, "Project", kProjectFields, kDoc);
}

Status read_text_annotation(const Json& v, TextAnnotation& out, Dialect d) {
  return read_record(v, out, "TextAnnotation", kTextFields, d);
}
Status read_arrow_annotation(const Json& v, ArrowAnnotation& out, Dialect d) {
  return read_record(v, out, "ArrowAnnotation", kArrowFields, d);
}
Status read_highlight_box(const Json& v, HighlightBox& out, Dialect d) {
  return read_record(v, out, "HighlightBox", kBoxFields, d);
}
Status read_stroke_annotation(const Json& v, StrokeAnnotation& out, Dialect d) {
  return read_record(v, out, "StrokeAnnotation", kStrokeFields, d);
}
Status read_text_annotation_elements(std::span<const Json> items, TextAnnotation& out, Dialect d) {
  return json_read::read_record_elements(items, out, "TextAnnotation", kTextFields, d);
}
Status read_arrow_annotation_elements(std::span<const Json> items, ArrowAnnotation& out, Dialect d) {
  return json_read::read_record_elements(items, out, "ArrowAnnotation", kArrowFields, d);
}
Status read_highlight_box_elements(std::span<const Json> items, HighlightBox& out, Dialect d) {
  return json_read::read_record_elements(items, out, "HighlightBox", kBoxFields, d);
}
Status read_stroke_annotation_elements(std::span<const Json> items, StrokeAnnotation& out, Dialect d) {
  return json_read::read_record_elements(items, out, "StrokeAnnotation", kStrokeFields, d);
}

Status read_color_record(const Json& v, Color& out) { return read_color(v, out, kDoc); }
Status read_cursor_style(const Json& v, CursorStyle& out) {
  return read_record(v, out, "CursorStyle", kCursorStyleFields, kDoc);
}
Status read_camera_overlay(const Json& v, CameraOverlay& out) {
  return read_record(v, out, "CameraOverlay", kCameraOverlayFields, kDoc);
}
Status read_caption_style(const Json& v, CaptionStyle& out) {
  return read_record(v, out, "CaptionStyle", kCaptionStyleFields, kDoc);
}

Status read_aspect(const Json& v, Aspect& out) { return read_unit_enum(v, out, kAspectNames, kDoc); }
Status read_camera_shape(const Json& v, CameraShape& out) { return read_unit_enum(v, out, kShapeNames, kDoc); }
Status read_camera_corner(const Json& v, CameraCorner& out) { return read_unit_enum(v, out, kCornerNames, kDoc); }
Status read_caption_position(const Json& v, CaptionPosition& out) {
  return read_unit_enum(v, out, kCaptionPositionNames, kDoc);
}

}  // namespace mirel_project::record_reader
