#pragma once
// The engine's annotation edits of the open take, each one step of the edit frame (edit_frame.h):
// without a take "#no-recording"; a refusal leaves no step. Labels carry the annotation's id, so a
// drag or a slider run on one annotation is undone at once. What each does is annotation_edits.h.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mirel_platform/result.h"
#include "mirel_project/project.h"
#include "tarno_lib/edits/annotation_edits.h"
#include "tarno_lib/engine/engine_core.h"

namespace tarno_lib::edits {

mirel_platform::Result<uint32_t> add_text(EngineCore& core, std::string text, double x, double y, double t);
mirel_platform::Result<uint32_t> add_arrow(EngineCore& core, Point from, Point to, double t);
mirel_platform::Result<uint32_t> add_box(EngineCore& core, BoxLook look, mirel_project::Rect rect, double t);
// An empty point list is refused before the take is looked at.
mirel_platform::Result<uint32_t> add_stroke(EngineCore& core, std::vector<Point> points, mirel_project::Color color,
                                            float thickness, double t);

mirel_platform::Status update_box(EngineCore& core, uint32_t id, mirel_project::Rect rect);
mirel_platform::Status update_arrow(EngineCore& core, uint32_t id, Point from, Point to);
mirel_platform::Status update_stroke(EngineCore& core, uint32_t id, std::vector<Point> points);
mirel_platform::Status update_text(EngineCore& core, uint32_t id, const TextUpdate& update);
// Labelled by the tag, so deletes of one gesture undo at once.
mirel_platform::Status delete_annotation(EngineCore& core, uint32_t id, std::optional<std::string> tag);
mirel_platform::Result<uint32_t> duplicate_annotation(EngineCore& core, uint32_t id);
// No items: none pasted, without a take or a step.
mirel_platform::Result<std::vector<PastedAnnotation>> paste_annotations(EngineCore& core,
                                                                        std::span<const mirel_project::PasteItem> items,
                                                                        double at);

mirel_platform::Status set_annotation_color(EngineCore& core, uint32_t id, double r, double g, double b);
mirel_platform::Status set_annotation_opacity(EngineCore& core, uint32_t id, double a);
mirel_platform::Status set_annotation_fades(EngineCore& core, uint32_t id, double fade_in, double fade_out);
mirel_platform::Status update_annotation_range(EngineCore& core, uint32_t id, double start, double end);
mirel_platform::Status set_annotation_style(EngineCore& core, uint32_t id, std::optional<double> thickness,
                                            std::optional<bool> filled);
mirel_platform::Status set_highlight_shape(EngineCore& core, uint32_t id, bool ellipse);
mirel_platform::Status set_mask_style(EngineCore& core, uint32_t id, std::string_view style);
mirel_platform::Status set_arrow_style(EngineCore& core, uint32_t id, std::string_view style);
// Moves the annotation within its own list; a step only when it moves.
mirel_platform::Status reorder_annotation(EngineCore& core, uint32_t id, std::string_view dir);

// Copies of the four lists.
struct AnnotationLists {
  std::vector<mirel_project::TextAnnotation> texts;
  std::vector<mirel_project::ArrowAnnotation> arrows;
  std::vector<mirel_project::HighlightBox> highlights;
  std::vector<mirel_project::StrokeAnnotation> strokes;
};
mirel_platform::Result<AnnotationLists> list_annotations(EngineCore& core);

}  // namespace tarno_lib::edits
