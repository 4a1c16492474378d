#pragma once
// Edits of a take's annotations on its project: adding, moving and reshaping, deleting, copying and
// pasting, and their colour, opacity, fades, time range, line style, shape and drawing order.
//
// Ids share one u32 space over the four lists (texts, arrows, highlights, strokes): a new one is
// one more than the largest in use. An operation that takes any kind finds the id in texts, then
// arrows, then highlights, then strokes. Positions are fractions of the output frame; times are
// seconds on the source timeline, D the project's source duration. Out-of-range numbers are
// clamped, never refused; a refused edit (an id not found, a box that is no mask) changes nothing.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mirel_platform/result.h"
#include "mirel_project/paste_item.h"
#include "mirel_project/project.h"

namespace tarno_lib::edits {

using mirel_project::Point;

inline constexpr const char* kStrokeNeedsPoint = "a stroke needs at least one point";
inline constexpr const char* kNoSuchAnnotation = "no such annotation";

// One more than the largest id of the four lists, 1 when they are empty.
uint32_t next_annotation_id(const mirel_project::Project& project);

// [t, min(t + 3, max(D, t + 0.5))] with the given fades; t is not clamped.
mirel_project::TimeRange default_range(double t, double duration, double fade_in, double fade_out);

// The looks of the box family.
enum class BoxLook { Box, Ellipse, Highlighter, Mask, Spotlight };

// The adds append at the end of their list and answer the new id; positions are stored as passed.
uint32_t add_text(mirel_project::Project& project, std::string text, double x, double y, double t);
uint32_t add_arrow(mirel_project::Project& project, Point from, Point to, double t);
uint32_t add_box(mirel_project::Project& project, BoxLook look, mirel_project::Rect rect, double t);
// Points clamped to [0, 1], thickness to [0.001, 0.05]; no points: kStrokeNeedsPoint.
mirel_platform::Result<uint32_t> add_stroke(mirel_project::Project& project, std::span<const Point> points,
                                            mirel_project::Color color, float thickness, double t);

// x and y clamped to [0, 1], w and h raised to 0. "no such box".
mirel_platform::Status update_box(mirel_project::Project& project, uint32_t id, mirel_project::Rect rect);
// Both ends clamped to [0, 1]. "no such arrow".
mirel_platform::Status update_arrow(mirel_project::Project& project, uint32_t id, Point from, Point to);
// The points replaced, clamped to [0, 1]. kStrokeNeedsPoint, "no such stroke".
mirel_platform::Status update_stroke(mirel_project::Project& project, uint32_t id, std::span<const Point> points);

// What update_text changes; absent fields stay.
struct TextUpdate {
  std::optional<double> x;
  std::optional<double> y;
  std::optional<std::string> text;
  std::optional<float> font_size;
  std::optional<bool> bold;
  std::optional<bool> italic;
  std::optional<bool> background;
  std::optional<std::string> font;
};
// "text:{id}" with a text, else "font:{id}" with a size, else "geo:text:{id}" with x or y, else empty.
std::string text_update_label(uint32_t id, const TextUpdate& update);
// Position clamped to [0, 1], font size to [0.01, 0.5]. "no such text".
mirel_platform::Status update_text(mirel_project::Project& project, uint32_t id, const TextUpdate& update);

// Removes every annotation with the id from the four lists; none is no error.
void delete_annotation(mirel_project::Project& project, uint32_t id);

// A copy under a new id, moved by 0.03 on both axes (clamped to [0, 1]), at the end of its list.
mirel_platform::Result<uint32_t> duplicate_annotation(mirel_project::Project& project, uint32_t id);

struct PastedAnnotation {
  const char* kind;  // "text", "arrow", "box" or "stroke"
  uint32_t id;
};
// Appends the items under new ids, moved in time so that the earliest starts at `at`: each start
// clamped into [0, max(D - 0.1, 0)], each length kept (at least 0.1 s) but cut at D, fades cut to
// half the length.
std::vector<PastedAnnotation> paste_annotations(mirel_project::Project& project,
                                                std::span<const mirel_project::PasteItem> items, double at);

// r, g, b of any annotation's colour, not clamped. kNoSuchAnnotation.
mirel_platform::Status set_annotation_color(mirel_project::Project& project, uint32_t id, double r, double g, double b);
// Alpha clamped to [0, 1]. kNoSuchAnnotation.
mirel_platform::Status set_annotation_opacity(mirel_project::Project& project, uint32_t id, double a);
// Each fade clamped to [0, half the range's length]. kNoSuchAnnotation.
mirel_platform::Status set_annotation_fades(mirel_project::Project& project, uint32_t id, double fade_in,
                                            double fade_out);
// start in [0, max(D - 0.1, 0)], end in [start + 0.1, max(D, start + 0.1)], fades cut to half the
// length; the list keeps its order. kNoSuchAnnotation.
mirel_platform::Status update_annotation_range(mirel_project::Project& project, uint32_t id, double start, double end);
// Thickness clamped to [0.001, 0.05]; `filled` only for boxes; texts are not searched.
// "no such arrow, highlight or stroke".
mirel_platform::Status set_annotation_style(mirel_project::Project& project, uint32_t id,
                                            std::optional<double> thickness, std::optional<bool> filled);
// Ellipse or Rect, whatever the box was. "no such highlight".
mirel_platform::Status set_highlight_shape(mirel_project::Project& project, uint32_t id, bool ellipse);
// "pixelate" and "blur" (exactly), any other word Black. "no such highlight", "not a mask".
mirel_platform::Status set_mask_style(mirel_project::Project& project, uint32_t id, std::string_view word);
// "line" and "double" (exactly), any other word Arrow. "no such arrow".
mirel_platform::Status set_arrow_style(mirel_project::Project& project, uint32_t id, std::string_view word);

// A move within a list of `length`: the new index, unchanged when already at that end.
struct ZMove {
  bool changed = false;
  size_t index = 0;
};
// "back", "front", "forward" or "backward"; any other word "bad reorder dir: WORD".
mirel_platform::Result<ZMove> reorder_z(std::string_view dir, size_t index, size_t length);

// Where an annotation is: which list and its index there.
struct AnnotationPlace {
  enum class List { texts, arrows, highlights, strokes } list;
  size_t index = 0;
  size_t length = 0;
};
std::optional<AnnotationPlace> find_annotation(const mirel_project::Project& project, uint32_t id);
// Moves the element at `place` to `index` within its list.
void move_annotation(mirel_project::Project& project, const AnnotationPlace& place, size_t index);

}  // namespace tarno_lib::edits
