#pragma once
// Writers of the document's records, in either layout of JsonWriter.

#include "mirel_project/json_writer.h"
#include "mirel_project/project.h"

namespace mirel_project::record_writer {

void write_point(JsonWriter& w, const Point& p);
void write_rect(JsonWriter& w, const Rect& r);
void write_color(JsonWriter& w, const Color& c);
void write_time_range(JsonWriter& w, const TimeRange& r);
void write_trim(JsonWriter& w, const Trim& t);
void write_speed_region(JsonWriter& w, const SpeedRegion& r);
void write_zoom_keyframe(JsonWriter& w, const ZoomKeyframe& z);
void write_audio_track(JsonWriter& w, const AudioTrack& a);
void write_camera_overlay(JsonWriter& w, const CameraOverlay& c);
void write_cursor_style(JsonWriter& w, const CursorStyle& c);
void write_caption(JsonWriter& w, const Caption& c);
void write_caption_style(JsonWriter& w, const CaptionStyle& s);
void write_text(JsonWriter& w, const TextAnnotation& t);
void write_arrow(JsonWriter& w, const ArrowAnnotation& a);
void write_box(JsonWriter& w, const HighlightBox& b);
void write_stroke(JsonWriter& w, const StrokeAnnotation& s);
void write_project(JsonWriter& w, const Project& p);

template <class T, class F>
void write_array(JsonWriter& w, const std::vector<T>& items, F&& write_item) {
  w.begin_array();
  for (const T& item : items) write_item(w, item);
  w.end_array();
}

template <class T, class F>
void write_nullable(JsonWriter& w, const std::optional<T>& value, F&& write_value) {
  if (value)
    write_value(w, *value);
  else
    w.value_null();
}

const char* aspect_name(Aspect a);
const char* camera_corner_name(CameraCorner c);
const char* camera_shape_name(CameraShape s);
const char* caption_position_name(CaptionPosition p);

}  // namespace mirel_project::record_writer
