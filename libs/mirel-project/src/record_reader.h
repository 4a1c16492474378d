#pragma once
// Readers of the document's records from a parsed JSON value.

#include "json_read.h"
#include "mirel_project/project.h"

namespace mirel_project::record_reader {

using json_read::Dialect;
using json_read::Json;
using mirel_platform::Status;

Status read_project(const Json& v, Project& out);

Status read_text_annotation(const Json& v, TextAnnotation& out, Dialect d);
Status read_arrow_annotation(const Json& v, ArrowAnnotation& out, Dialect d);
Status read_highlight_box(const Json& v, HighlightBox& out, Dialect d);
Status read_stroke_annotation(const Json& v, StrokeAnnotation& out, Dialect d);
// The array form of an annotation on a run of values (a paste item after its kind word).
Status read_text_annotation_elements(std::span<const Json> items, TextAnnotation& out, Dialect d);
Status read_arrow_annotation_elements(std::span<const Json> items, ArrowAnnotation& out, Dialect d);
Status read_highlight_box_elements(std::span<const Json> items, HighlightBox& out, Dialect d);
Status read_stroke_annotation_elements(std::span<const Json> items, StrokeAnnotation& out, Dialect d);

// Records read on their own, missing optional fields keeping the defaults `out` holds.
Status read_color_record(const Json& v, Color& out);
Status read_cursor_style(const Json& v, CursorStyle& out);
Status read_camera_overlay(const Json& v, CameraOverlay& out);
Status read_caption_style(const Json& v, CaptionStyle& out);

Status read_aspect(const Json& v, Aspect& out);
Status read_camera_shape(const Json& v, CameraShape& out);
Status read_camera_corner(const Json& v, CameraCorner& out);
Status read_caption_position(const Json& v, CaptionPosition& out);

}  // namespace mirel_project::record_reader
