#include "tarno_lib/edits/annotation_edits.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

namespace tarno_lib::edits {

using mirel_platform::fail;
using mirel_platform::fail_text;
using mirel_platform::Result;
using mirel_platform::Status;
using mirel_project::ArrowAnnotation;
using mirel_project::Color;
using mirel_project::HighlightBox;
using mirel_project::HighlightShape;
using mirel_project::Project;
using mirel_project::Rect;
using mirel_project::StrokeAnnotation;
using mirel_project::TextAnnotation;
using mirel_project::TimeRange;

namespace {

constexpr double kMinRange = 0.1;
constexpr double kDuplicateOffset = 0.03;

double clamp01(double v) { return std::min(std::max(v, 0.0), 1.0); }
Point clamp01(Point p) { return {clamp01(p.x), clamp01(p.y)}; }
float clamp_thickness(double t) { return static_cast<float>(std::min(std::max(t, 0.001), 0.05)); }

template <class T>
T* by_id(std::vector<T>& list, uint32_t id) {
  const auto it = std::find_if(list.begin(), list.end(), [id](const T& a) { return a.id == id; });
  return it == list.end() ? nullptr : &*it;
}

// Calls `f` on the first annotation with the id, in texts, arrows, highlights, strokes; false when none has it.
template <class F>
bool with_annotation(Project& p, uint32_t id, F&& f) {
  if (auto* a = by_id(p.texts, id)) return f(*a), true;
  if (auto* a = by_id(p.arrows, id)) return f(*a), true;
  if (auto* a = by_id(p.highlights, id)) return f(*a), true;
  if (auto* a = by_id(p.strokes, id)) return f(*a), true;
  return false;
}

std::vector<Point> clamped_points(std::span<const Point> points) {
  std::vector<Point> out;
  out.reserve(points.size());
  for (const Point& p : points) out.push_back(clamp01(p));
  return out;
}

// The copy's offset, clamped to [0, 1].
void shift(TextAnnotation& a) { a.pos = clamp01(Point{a.pos.x + kDuplicateOffset, a.pos.y + kDuplicateOffset}); }
void shift(ArrowAnnotation& a) {
  a.from = clamp01(Point{a.from.x + kDuplicateOffset, a.from.y + kDuplicateOffset});
  a.to = clamp01(Point{a.to.x + kDuplicateOffset, a.to.y + kDuplicateOffset});
}
void shift(HighlightBox& a) {
  a.rect.x = clamp01(a.rect.x + kDuplicateOffset);
  a.rect.y = clamp01(a.rect.y + kDuplicateOffset);
}
void shift(StrokeAnnotation& a) {
  for (Point& p : a.points) p = clamp01(Point{p.x + kDuplicateOffset, p.y + kDuplicateOffset});
}

template <class T>
uint32_t append_copy(std::vector<T>& list, T copy) {
  const uint32_t id = copy.id;
  list.push_back(std::move(copy));
  return id;
}

}  // namespace

uint32_t next_annotation_id(const Project& p) {
  uint32_t largest = 0;
  const auto scan = [&](const auto& list) {
    for (const auto& a : list) largest = std::max(largest, a.id);
  };
  scan(p.texts);
  scan(p.arrows);
  scan(p.highlights);
  scan(p.strokes);
  return largest + 1;
}

TimeRange default_range(double t, double duration, double fade_in, double fade_out) {
  return {t, std::min(t + 3.0, std::max(duration, t + 0.5)), fade_in, fade_out};
}

uint32_t add_text(Project& p, std::string text, double x, double y, double t) {
  TextAnnotation a;
  a.id = next_annotation_id(p);
  a.text = std::move(text);
  a.pos = {x, y};
  a.font_size = 0.05f;
  a.color = {1.0f, 1.0f, 1.0f, 1.0f};
  a.bold = true;
  a.range = default_range(t, p.source.duration, 0.2, 0.2);
  return append_copy(p.texts, std::move(a));
}

uint32_t add_arrow(Project& p, Point from, Point to, double t) {
  ArrowAnnotation a;
  a.id = next_annotation_id(p);
  a.from = from;
  a.to = to;
  a.color = {0.95f, 0.25f, 0.25f, 1.0f};
  a.thickness = 0.006f;
  a.style = mirel_project::ArrowStyle::Arrow;
  a.range = default_range(t, p.source.duration, 0.2, 0.2);
  return append_copy(p.arrows, std::move(a));
}

uint32_t add_box(Project& p, BoxLook look, Rect rect, double t) {
  struct Look {
    Color color;
    float thickness;
    bool filled;
    HighlightShape shape;
    double fade;
  };
  static constexpr Color kYellow{1.0f, 0.82f, 0.1f, 1.0f};
  Look l{};
  switch (look) {
    case BoxLook::Box:
      l = {kYellow, 0.005f, false, HighlightShape::Rect, 0.2};
      break;
    case BoxLook::Ellipse:
      l = {kYellow, 0.005f, false, HighlightShape::Ellipse, 0.2};
      break;
    case BoxLook::Highlighter:
      l = {{1.0f, 0.86f, 0.18f, 0.35f}, 0.005f, true, HighlightShape::Rect, 0.2};
      break;
    case BoxLook::Mask:
      l = {{0.04f, 0.04f, 0.05f, 1.0f}, 0.0f, true, HighlightShape::Mask, 0.0};
      break;
    case BoxLook::Spotlight:
      l = {{0.0f, 0.0f, 0.0f, 0.6f}, 0.0f, true, HighlightShape::Spotlight, 0.3};
      break;
  }
  HighlightBox b;
  b.id = next_annotation_id(p);
  b.rect = rect;
  b.color = l.color;
  b.thickness = l.thickness;
  b.filled = l.filled;
  b.shape = l.shape;
  b.mask_style = mirel_project::MaskStyle::Black;
  b.range = default_range(t, p.source.duration, l.fade, l.fade);
  return append_copy(p.highlights, std::move(b));
}

Result<uint32_t> add_stroke(Project& p, std::span<const Point> points, Color color, float thickness, double t) {
  if (points.empty()) return fail_text(kStrokeNeedsPoint);
  StrokeAnnotation s;
  s.id = next_annotation_id(p);
  s.points = clamped_points(points);
  s.color = color;
  s.thickness = clamp_thickness(thickness);
  s.range = default_range(t, p.source.duration, 0.2, 0.2);
  return append_copy(p.strokes, std::move(s));
}

Status update_box(Project& p, uint32_t id, Rect rect) {
  HighlightBox* b = by_id(p.highlights, id);
  if (!b) return fail_text("no such box");
  b->rect = {clamp01(rect.x), clamp01(rect.y), std::max(rect.w, 0.0), std::max(rect.h, 0.0)};
  return {};
}

Status update_arrow(Project& p, uint32_t id, Point from, Point to) {
  ArrowAnnotation* a = by_id(p.arrows, id);
  if (!a) return fail_text("no such arrow");
  a->from = clamp01(from);
  a->to = clamp01(to);
  return {};
}

Status update_stroke(Project& p, uint32_t id, std::span<const Point> points) {
  if (points.empty()) return fail_text(kStrokeNeedsPoint);
  StrokeAnnotation* s = by_id(p.strokes, id);
  if (!s) return fail_text("no such stroke");
  s->points = clamped_points(points);
  return {};
}

std::string text_update_label(uint32_t id, const TextUpdate& u) {
  if (u.text) return fmt::format("text:{}", id);
  if (u.font_size) return fmt::format("font:{}", id);
  if (u.x || u.y) return fmt::format("geo:text:{}", id);
  return {};
}

Status update_text(Project& p, uint32_t id, const TextUpdate& u) {
  TextAnnotation* a = by_id(p.texts, id);
  if (!a) return fail_text("no such text");
  if (u.x) a->pos.x = clamp01(*u.x);
  if (u.y) a->pos.y = clamp01(*u.y);
  if (u.text) a->text = *u.text;
  if (u.font_size) a->font_size = std::min(std::max(*u.font_size, 0.01f), 0.5f);
  if (u.bold) a->bold = *u.bold;
  if (u.italic) a->italic = *u.italic;
  if (u.background) a->background = *u.background;
  if (u.font) a->font = *u.font;
  return {};
}

void delete_annotation(Project& p, uint32_t id) {
  const auto drop = [id](auto& list) { std::erase_if(list, [id](const auto& a) { return a.id == id; }); };
  drop(p.texts);
  drop(p.arrows);
  drop(p.highlights);
  drop(p.strokes);
}

Result<uint32_t> duplicate_annotation(Project& p, uint32_t id) {
  const uint32_t new_id = next_annotation_id(p);
  const auto copy_into = [&](auto& list) -> std::optional<uint32_t> {
    auto* found = by_id(list, id);
    if (!found) return std::nullopt;
    auto copy = *found;
    copy.id = new_id;
    shift(copy);
    return append_copy(list, std::move(copy));
  };
  if (auto made = copy_into(p.texts)) return *made;
  if (auto made = copy_into(p.arrows)) return *made;
  if (auto made = copy_into(p.highlights)) return *made;
  if (auto made = copy_into(p.strokes)) return *made;
  return fail_text(kNoSuchAnnotation);
}

std::vector<PastedAnnotation> paste_annotations(Project& p, std::span<const mirel_project::PasteItem> items,
                                                double at) {
  std::vector<PastedAnnotation> pasted;
  if (items.empty()) return pasted;
  const auto range_of = [](const mirel_project::PasteItem& item) {
    return std::visit([](const auto& a) { return a.range; }, item.value);
  };
  double earliest = range_of(items.front()).start;
  for (const auto& item : items) earliest = std::min(earliest, range_of(item).start);
  const double d = p.source.duration;
  for (const auto& item : items) {
    const uint32_t id = next_annotation_id(p);
    std::visit(
        [&](auto record) {
          TimeRange& r = record.range;
          const double start = std::min(std::max(r.start - earliest + at, 0.0), std::max(d - kMinRange, 0.0));
          const double end = std::min(start + std::max(r.end - r.start, kMinRange), std::max(d, start + kMinRange));
          const double half = (end - start) / 2.0;
          r = {start, end, std::min(r.fade_in, half), std::min(r.fade_out, half)};
          record.id = id;
          using T = decltype(record);
          if constexpr (std::is_same_v<T, TextAnnotation>) p.texts.push_back(std::move(record));
          if constexpr (std::is_same_v<T, ArrowAnnotation>) p.arrows.push_back(std::move(record));
          if constexpr (std::is_same_v<T, HighlightBox>) p.highlights.push_back(std::move(record));
          if constexpr (std::is_same_v<T, StrokeAnnotation>) p.strokes.push_back(std::move(record));
        },
        item.value);
    pasted.push_back({mirel_project::paste_kind_word(item), id});
  }
  return pasted;
}

Status set_annotation_color(Project& p, uint32_t id, double r, double g, double b) {
  const bool found = with_annotation(p, id, [&](auto& a) {
    a.color.r = static_cast<float>(r);
    a.color.g = static_cast<float>(g);
    a.color.b = static_cast<float>(b);
  });
  return found ? Status{} : fail_text(kNoSuchAnnotation);
}

Status set_annotation_opacity(Project& p, uint32_t id, double alpha) {
  const bool found = with_annotation(p, id, [&](auto& a) { a.color.a = static_cast<float>(clamp01(alpha)); });
  return found ? Status{} : fail_text(kNoSuchAnnotation);
}

Status set_annotation_fades(Project& p, uint32_t id, double fade_in, double fade_out) {
  const bool found = with_annotation(p, id, [&](auto& a) {
    const double half = std::max((a.range.end - a.range.start) / 2.0, 0.0);
    a.range.fade_in = std::min(std::max(fade_in, 0.0), half);
    a.range.fade_out = std::min(std::max(fade_out, 0.0), half);
  });
  return found ? Status{} : fail_text(kNoSuchAnnotation);
}

Status update_annotation_range(Project& p, uint32_t id, double start, double end) {
  const double d = p.source.duration;
  const bool found = with_annotation(p, id, [&](auto& a) {
    const double s = std::min(std::max(start, 0.0), std::max(d - kMinRange, 0.0));
    const double e = std::min(std::max(end, s + kMinRange), std::max(d, s + kMinRange));
    const double half = (e - s) / 2.0;
    a.range = {s, e, std::min(a.range.fade_in, half), std::min(a.range.fade_out, half)};
  });
  return found ? Status{} : fail_text(kNoSuchAnnotation);
}

Status set_annotation_style(Project& p, uint32_t id, std::optional<double> thickness, std::optional<bool> filled) {
  const auto set_thickness = [&](float& field) {
    if (thickness) field = clamp_thickness(*thickness);
  };
  if (auto* a = by_id(p.arrows, id)) {
    set_thickness(a->thickness);
  } else if (auto* b = by_id(p.highlights, id)) {
    set_thickness(b->thickness);
    if (filled) b->filled = *filled;
  } else if (auto* s = by_id(p.strokes, id)) {
    set_thickness(s->thickness);
  } else {
    return fail_text("no such arrow, highlight or stroke");
  }
  return {};
}

Status set_highlight_shape(Project& p, uint32_t id, bool ellipse) {
  HighlightBox* b = by_id(p.highlights, id);
  if (!b) return fail_text("no such highlight");
  b->shape = ellipse ? HighlightShape::Ellipse : HighlightShape::Rect;
  return {};
}

Status set_mask_style(Project& p, uint32_t id, std::string_view word) {
  HighlightBox* b = by_id(p.highlights, id);
  if (!b) return fail_text("no such highlight");
  if (b->shape != HighlightShape::Mask) return fail_text("not a mask");
  using mirel_project::MaskStyle;
  b->mask_style = word == "pixelate" ? MaskStyle::Pixelate : word == "blur" ? MaskStyle::Blur : MaskStyle::Black;
  return {};
}

Status set_arrow_style(Project& p, uint32_t id, std::string_view word) {
  ArrowAnnotation* a = by_id(p.arrows, id);
  if (!a) return fail_text("no such arrow");
  using mirel_project::ArrowStyle;
  a->style = word == "line" ? ArrowStyle::Line : word == "double" ? ArrowStyle::DoubleArrow : ArrowStyle::Arrow;
  return {};
}

Result<ZMove> reorder_z(std::string_view dir, size_t index, size_t length) {
  const bool at_back = index == 0;
  const bool at_front = index + 1 >= length;
  if (dir == "back") return ZMove{!at_back, 0};
  if (dir == "front") return ZMove{!at_front, length == 0 ? 0 : length - 1};
  if (dir == "forward") return ZMove{!at_front, at_front ? index : index + 1};
  if (dir == "backward") return ZMove{!at_back, at_back ? index : index - 1};
  return fail("bad reorder dir: {}", dir);
}

std::optional<AnnotationPlace> find_annotation(const Project& p, uint32_t id) {
  using List = AnnotationPlace::List;
  const auto place = [id](const auto& list, List which) -> std::optional<AnnotationPlace> {
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i].id == id) return AnnotationPlace{which, i, list.size()};
    return std::nullopt;
  };
  if (auto at = place(p.texts, List::texts)) return at;
  if (auto at = place(p.arrows, List::arrows)) return at;
  if (auto at = place(p.highlights, List::highlights)) return at;
  return place(p.strokes, List::strokes);
}

void move_annotation(Project& p, const AnnotationPlace& place, size_t index) {
  const auto move = [&](auto& list) {
    if (place.index >= list.size() || index >= list.size()) return;
    auto element = std::move(list[place.index]);
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(place.index));
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(index), std::move(element));
  };
  switch (place.list) {
    case AnnotationPlace::List::texts:
      return move(p.texts);
    case AnnotationPlace::List::arrows:
      return move(p.arrows);
    case AnnotationPlace::List::highlights:
      return move(p.highlights);
    case AnnotationPlace::List::strokes:
      return move(p.strokes);
  }
}

}  // namespace tarno_lib::edits
