#include "tarno_lib/edits/annotation_ops.h"

#include <fmt/format.h>

#include "mirel_platform/try.h"
#include "tarno_lib/edits/edit_frame.h"

namespace tarno_lib::edits {

using mirel_platform::Result;
using mirel_platform::Status;
using mirel_project::Project;

namespace {

template <class Change>
auto annotation_edit(EngineCore& core, std::string_view label, Change&& change) {
  return run_edit(core, label, CameraPathAfter::Kept, std::forward<Change>(change));
}

std::string labelled(std::string_view prefix, uint32_t id) { return fmt::format("{}{}", prefix, id); }

}  // namespace

Result<uint32_t> add_text(EngineCore& core, std::string text, double x, double y, double t) {
  return annotation_edit(core, "",
                         [&](Project& p) -> Result<uint32_t> { return edits::add_text(p, std::move(text), x, y, t); });
}

Result<uint32_t> add_arrow(EngineCore& core, Point from, Point to, double t) {
  return annotation_edit(core, "", [&](Project& p) -> Result<uint32_t> { return edits::add_arrow(p, from, to, t); });
}

Result<uint32_t> add_box(EngineCore& core, BoxLook look, mirel_project::Rect rect, double t) {
  return annotation_edit(core, "", [&](Project& p) -> Result<uint32_t> { return edits::add_box(p, look, rect, t); });
}

Result<uint32_t> add_stroke(EngineCore& core, std::vector<Point> points, mirel_project::Color color, float thickness,
                            double t) {
  if (points.empty()) return mirel_platform::fail_text(kStrokeNeedsPoint);
  return annotation_edit(core, "", [&](Project& p) { return edits::add_stroke(p, points, color, thickness, t); });
}

Status update_box(EngineCore& core, uint32_t id, mirel_project::Rect rect) {
  return annotation_edit(core, labelled("geo:box:", id), [&](Project& p) { return edits::update_box(p, id, rect); });
}

Status update_arrow(EngineCore& core, uint32_t id, Point from, Point to) {
  return annotation_edit(core, labelled("geo:arrow:", id),
                         [&](Project& p) { return edits::update_arrow(p, id, from, to); });
}

Status update_stroke(EngineCore& core, uint32_t id, std::vector<Point> points) {
  if (points.empty()) return mirel_platform::fail_text(kStrokeNeedsPoint);
  return annotation_edit(core, labelled("geo:stroke:", id),
                         [&](Project& p) { return edits::update_stroke(p, id, points); });
}

Status update_text(EngineCore& core, uint32_t id, const TextUpdate& update) {
  return annotation_edit(core, text_update_label(id, update),
                         [&](Project& p) { return edits::update_text(p, id, update); });
}

Status delete_annotation(EngineCore& core, uint32_t id, std::optional<std::string> tag) {
  return annotation_edit(core, tag.value_or(""), [&](Project& p) {
    edits::delete_annotation(p, id);
    return Status{};
  });
}

Result<uint32_t> duplicate_annotation(EngineCore& core, uint32_t id) {
  return annotation_edit(core, "", [&](Project& p) { return edits::duplicate_annotation(p, id); });
}

Result<std::vector<PastedAnnotation>> paste_annotations(EngineCore& core,
                                                        std::span<const mirel_project::PasteItem> items, double at) {
  if (items.empty()) return std::vector<PastedAnnotation>{};
  return annotation_edit(core, "", [&](Project& p) -> Result<std::vector<PastedAnnotation>> {
    return edits::paste_annotations(p, items, at);
  });
}

Status set_annotation_color(EngineCore& core, uint32_t id, double r, double g, double b) {
  return annotation_edit(core, labelled("color:", id),
                         [&](Project& p) { return edits::set_annotation_color(p, id, r, g, b); });
}

Status set_annotation_opacity(EngineCore& core, uint32_t id, double a) {
  return annotation_edit(core, labelled("opacity:", id),
                         [&](Project& p) { return edits::set_annotation_opacity(p, id, a); });
}

Status set_annotation_fades(EngineCore& core, uint32_t id, double fade_in, double fade_out) {
  return annotation_edit(core, labelled("fades:", id),
                         [&](Project& p) { return edits::set_annotation_fades(p, id, fade_in, fade_out); });
}

Status update_annotation_range(EngineCore& core, uint32_t id, double start, double end) {
  return annotation_edit(core, labelled("range:", id),
                         [&](Project& p) { return edits::update_annotation_range(p, id, start, end); });
}

Status set_annotation_style(EngineCore& core, uint32_t id, std::optional<double> thickness,
                            std::optional<bool> filled) {
  return annotation_edit(core, labelled("style:", id),
                         [&](Project& p) { return edits::set_annotation_style(p, id, thickness, filled); });
}

Status set_highlight_shape(EngineCore& core, uint32_t id, bool ellipse) {
  return annotation_edit(core, labelled("shape:", id),
                         [&](Project& p) { return edits::set_highlight_shape(p, id, ellipse); });
}

Status set_mask_style(EngineCore& core, uint32_t id, std::string_view style) {
  return annotation_edit(core, labelled("maskstyle:", id),
                         [&](Project& p) { return edits::set_mask_style(p, id, style); });
}

Status set_arrow_style(EngineCore& core, uint32_t id, std::string_view style) {
  return annotation_edit(core, labelled("arrowstyle:", id),
                         [&](Project& p) { return edits::set_arrow_style(p, id, style); });
}

Status reorder_annotation(EngineCore& core, uint32_t id, std::string_view dir) {
  auto locked = core.take.lock();
  Take* take = locked.take();
  if (!take) return mirel_platform::fail_text(kNoRecording);
  const auto place = find_annotation(take->project, id);
  if (!place) return mirel_platform::fail_text(kNoSuchAnnotation);
  auto move = TRY(reorder_z(dir, place->index, place->length));
  if (!move.changed) return {};
  return apply_edit(take_document(*take), "", CameraPathAfter::Kept, [&](Project& p) {
    move_annotation(p, *place, move.index);
    return Status{};
  });
}

Result<AnnotationLists> list_annotations(EngineCore& core) {
  return read_project(core, [](const Project& p) {
    return AnnotationLists{p.texts, p.arrows, p.highlights, p.strokes};
  });
}

}  // namespace tarno_lib::edits
