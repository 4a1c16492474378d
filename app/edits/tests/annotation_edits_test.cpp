#include "tarno_lib/edits/annotation_edits.h"

#include <gtest/gtest.h>

namespace tarno_lib::edits {
namespace {

using mirel_project::ArrowStyle;
using mirel_project::Color;
using mirel_project::HighlightShape;
using mirel_project::MaskStyle;
using mirel_project::PasteItem;
using mirel_project::Project;
using mirel_project::TimeRange;

Project take_of(double duration) {
  Project p;
  p.source.duration = duration;
  return p;
}

TEST(AnnotationIds, SharedAcrossKindsAndReusedAfterTheLargestIsDeleted) {
  Project p = take_of(10);
  EXPECT_EQ(add_text(p, "a", 0.5, 0.5, 0), 1u);
  EXPECT_EQ(add_arrow(p, {0, 0}, {1, 1}, 0), 2u);
  p.strokes.push_back({.id = 5});
  EXPECT_EQ(add_box(p, BoxLook::Mask, {0, 0, 1, 1}, 0), 6u);
  delete_annotation(p, 6);
  EXPECT_EQ(add_box(p, BoxLook::Box, {0, 0, 1, 1}, 0), 6u);
  delete_annotation(p, 2);
  EXPECT_EQ(next_annotation_id(p), 7u);
  // Deleting an id no annotation has is no error and changes nothing.
  const Project before = p;
  delete_annotation(p, 99);
  EXPECT_EQ(p, before);
}

TEST(AnnotationAdds, DefaultRangesInATenSecondTake) {
  struct Case {
    double t, end;
  };
  for (const Case c : {Case{2, 5}, Case{8, 10}, Case{9, 10}, Case{9.8, 10.3}, Case{12, 12.5}, Case{-1, 2}}) {
    Project p = take_of(10);
    add_text(p, "x", 0, 0, c.t);
    EXPECT_EQ(p.texts[0].range, (TimeRange{c.t, c.end, 0.2, 0.2})) << c.t;
  }
}

TEST(AnnotationAdds, EachLookHasItsColourSizeAndFades) {
  Project p = take_of(30);
  add_text(p, "hi", 1.5, -2, 1);
  const auto& text = p.texts[0];
  EXPECT_EQ(text.pos, (Point{1.5, -2}));  // stored as passed
  EXPECT_EQ(text.color, (Color{1, 1, 1, 1}));
  EXPECT_FLOAT_EQ(text.font_size, 0.05f);
  EXPECT_TRUE(text.bold);
  EXPECT_FALSE(text.italic || text.background);
  EXPECT_EQ(text.font, "");

  add_arrow(p, {-1, 0}, {2, 1}, 1);
  EXPECT_EQ(p.arrows[0].color, (Color{0.95f, 0.25f, 0.25f, 1}));
  EXPECT_FLOAT_EQ(p.arrows[0].thickness, 0.006f);
  EXPECT_EQ(p.arrows[0].style, ArrowStyle::Arrow);
  EXPECT_EQ(p.arrows[0].from, (Point{-1, 0}));

  struct Look {
    BoxLook look;
    Color color;
    float thickness;
    bool filled;
    HighlightShape shape;
    double fade;
  };
  const Look looks[] = {
      {BoxLook::Box, {1, 0.82f, 0.1f, 1}, 0.005f, false, HighlightShape::Rect, 0.2},
      {BoxLook::Ellipse, {1, 0.82f, 0.1f, 1}, 0.005f, false, HighlightShape::Ellipse, 0.2},
      {BoxLook::Highlighter, {1, 0.86f, 0.18f, 0.35f}, 0.005f, true, HighlightShape::Rect, 0.2},
      {BoxLook::Mask, {0.04f, 0.04f, 0.05f, 1}, 0, true, HighlightShape::Mask, 0},
      {BoxLook::Spotlight, {0, 0, 0, 0.6f}, 0, true, HighlightShape::Spotlight, 0.3},
  };
  for (const Look& l : looks) {
    const uint32_t id = add_box(p, l.look, {0.1, 0.2, -0.1, 0.3}, 2);
    const auto& b = p.highlights.back();
    EXPECT_EQ(b.id, id);
    EXPECT_EQ(b.rect, (mirel_project::Rect{0.1, 0.2, -0.1, 0.3}));  // a negative width is kept at add
    EXPECT_EQ(b.color, l.color);
    EXPECT_FLOAT_EQ(b.thickness, l.thickness);
    EXPECT_EQ(b.filled, l.filled);
    EXPECT_EQ(b.shape, l.shape);
    EXPECT_EQ(b.mask_style, MaskStyle::Black);
    EXPECT_EQ(b.range, (TimeRange{2, 5, l.fade, l.fade}));
  }
}

TEST(AnnotationAdds, StrokesClampPointsAndThicknessAndNeedAPoint) {
  Project p = take_of(10);
  const Point points[] = {{-0.2, 0.5}, {1.3, 0.5}};
  ASSERT_EQ(add_stroke(p, points, {0.1f, 0.2f, 0.3f, 0.4f}, 0.2f, 1).value(), 1u);
  EXPECT_EQ(p.strokes[0].points, (std::vector<Point>{{0, 0.5}, {1, 0.5}}));
  EXPECT_FLOAT_EQ(p.strokes[0].thickness, 0.05f);
  EXPECT_EQ(p.strokes[0].color, (Color{0.1f, 0.2f, 0.3f, 0.4f}));
  add_stroke(p, points, {}, 0, 1);
  EXPECT_FLOAT_EQ(p.strokes[1].thickness, 0.001f);
  EXPECT_EQ(add_stroke(p, {}, {}, 0.01f, 1).error(), "a stroke needs at least one point");
  EXPECT_EQ(update_stroke(p, 1, {}).error(), "a stroke needs at least one point");
  EXPECT_EQ(p.strokes.size(), 2u);
}

TEST(AnnotationUpdates, ClampsAndNotFoundTexts) {
  Project p = take_of(10);
  add_box(p, BoxLook::Box, {0, 0, 0.1, 0.1}, 0);            // 1
  add_arrow(p, {0, 0}, {1, 1}, 0);                          // 2
  add_stroke(p, std::vector<Point>{{0, 0}}, {}, 0.01f, 0);  // 3
  add_text(p, "t", 0.5, 0.5, 0);                            // 4

  ASSERT_TRUE(update_box(p, 1, {-1, 1.5, 2, -0.1}));
  EXPECT_EQ(p.highlights[0].rect, (mirel_project::Rect{0, 1, 2, 0}));
  ASSERT_TRUE(update_arrow(p, 2, {-1, 0.5}, {2, 3}));
  EXPECT_EQ(p.arrows[0].from, (Point{0, 0.5}));
  EXPECT_EQ(p.arrows[0].to, (Point{1, 1}));
  ASSERT_TRUE(update_stroke(p, 3, std::vector<Point>{{0.5, -3}, {4, 0.25}}));
  EXPECT_EQ(p.strokes[0].points, (std::vector<Point>{{0.5, 0}, {1, 0.25}}));

  TextUpdate u;
  u.x = 1.5;
  u.font_size = 0.9f;
  u.italic = true;
  u.font = "Anton";
  ASSERT_TRUE(update_text(p, 4, u));
  const auto& t = p.texts[0];
  EXPECT_EQ(t.pos, (Point{1, 0.5}));
  EXPECT_FLOAT_EQ(t.font_size, 0.5f);
  EXPECT_TRUE(t.italic && t.bold);
  EXPECT_EQ(t.font, "Anton");
  EXPECT_EQ(t.text, "t");
  u = {};
  u.font_size = 0.0f;
  update_text(p, 4, u);
  EXPECT_FLOAT_EQ(p.texts[0].font_size, 0.01f);

  // Each update looks only in its own list.
  const Project before = p;
  EXPECT_EQ(update_box(p, 2, {}).error(), "no such box");
  EXPECT_EQ(update_arrow(p, 1, {}, {}).error(), "no such arrow");
  EXPECT_EQ(update_stroke(p, 4, std::vector<Point>{{0, 0}}).error(), "no such stroke");
  EXPECT_EQ(update_text(p, 1, {}).error(), "no such text");
  EXPECT_EQ(p, before);
}

TEST(AnnotationUpdates, TextLabelsFollowWhatIsGiven) {
  struct Case {
    TextUpdate update;
    const char* label;
  };
  const Case cases[] = {
      {{.x = 0.1, .text = "a", .font_size = 0.1f}, "text:7"},
      {{.y = 0.1, .font_size = 0.1f}, "font:7"},
      {{.x = 0.1}, "geo:text:7"},
      {{.y = 0.1, .bold = true}, "geo:text:7"},
      {{.bold = false}, ""},
      {{.italic = true, .background = true, .font = "Anton"}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(text_update_label(7, c.update), c.label) << c.label;
}

TEST(AnnotationCopies, DuplicateMovesByThreeHundredthsWithinTheFrame) {
  Project p = take_of(10);
  add_text(p, "t", 0.99, 0.5, 1);
  add_box(p, BoxLook::Highlighter, {0.99, 0.2, 0.3, 0.4}, 1);
  add_stroke(p, std::vector<Point>{{0.1, 0.2}, {0.98, 1}}, {}, 0.01f, 1);
  add_arrow(p, {0.5, 0.5}, {0.6, 0.7}, 1);

  EXPECT_EQ(duplicate_annotation(p, 1).value(), 5u);
  EXPECT_EQ(p.texts[1].pos, (Point{1.0, 0.53}));
  EXPECT_EQ(p.texts[1].range, p.texts[0].range);
  EXPECT_EQ(duplicate_annotation(p, 2).value(), 6u);
  EXPECT_EQ(p.highlights[1].rect, (mirel_project::Rect{1.0, 0.23, 0.3, 0.4}));
  EXPECT_EQ(p.highlights[1].color, p.highlights[0].color);
  EXPECT_EQ(duplicate_annotation(p, 3).value(), 7u);
  EXPECT_NEAR(p.strokes[1].points[0].x, 0.13, 1e-12);
  EXPECT_NEAR(p.strokes[1].points[0].y, 0.23, 1e-12);
  EXPECT_EQ(p.strokes[1].points[1], (Point{1.0, 1.0}));
  EXPECT_EQ(duplicate_annotation(p, 4).value(), 8u);
  EXPECT_NEAR(p.arrows[1].to.y, 0.73, 1e-12);
  EXPECT_EQ(duplicate_annotation(p, 42).error(), "no such annotation");
}

TEST(AnnotationCopies, PasteKeepsSpacingClampsIntoTheTakeAndCutsFades) {
  mirel_project::TextAnnotation text;
  text.id = 99;
  text.text = "a";
  text.range = {5, 6, 0.3, 0.4};
  mirel_project::HighlightBox box;
  box.id = 1;
  box.rect = {2, -1, 0.5, 0.5};
  box.range = {7, 9, 0.2, 0.2};
  mirel_project::StrokeAnnotation stroke;
  stroke.range = {8, 8, 0.5, 0.5};  // no length: becomes 0.1 s
  const PasteItem items[] = {{text}, {box}, {stroke}};

  Project p = take_of(30);
  add_arrow(p, {0, 0}, {1, 1}, 0);  // id 1
  const auto pasted = paste_annotations(p, items, 1);
  ASSERT_EQ(pasted.size(), 3u);
  EXPECT_EQ(std::string(pasted[0].kind) + std::string(pasted[1].kind) + pasted[2].kind, "textboxstroke");
  EXPECT_EQ((std::vector{pasted[0].id, pasted[1].id, pasted[2].id}), (std::vector{2u, 3u, 4u}));
  EXPECT_EQ(p.texts[0].range, (TimeRange{1, 2, 0.3, 0.4}));
  EXPECT_EQ(p.highlights[0].range, (TimeRange{3, 5, 0.2, 0.2}));
  EXPECT_EQ(p.highlights[0].rect, box.rect);  // positions unclamped
  EXPECT_NEAR(p.strokes[0].range.end - p.strokes[0].range.start, 0.1, 1e-12);
  EXPECT_NEAR(p.strokes[0].range.fade_in, 0.05, 1e-12);

  // Near the end of a 10 s take: start 9.9, end 10, fades cut to 0.05.
  mirel_project::ArrowAnnotation arrow;
  arrow.range = {0, 2, 0.5, 0.01};
  const PasteItem late[] = {{arrow}};
  Project q = take_of(10);
  paste_annotations(q, late, 9.95);
  EXPECT_NEAR(q.arrows[0].range.start, 9.9, 1e-12);
  EXPECT_DOUBLE_EQ(q.arrows[0].range.end, 10.0);
  EXPECT_NEAR(q.arrows[0].range.fade_in, 0.05, 1e-12);
  EXPECT_DOUBLE_EQ(q.arrows[0].range.fade_out, 0.01);
  // Before the take's start.
  paste_annotations(q, late, -4);
  EXPECT_EQ(q.arrows[1].range, (TimeRange{0, 2, 0.5, 0.01}));
  EXPECT_TRUE(paste_annotations(q, {}, 1).empty());
}

TEST(AnnotationStyle, ColourOpacityFadesAndRange) {
  Project p = take_of(10);
  add_box(p, BoxLook::Highlighter, {}, 1);  // 1, range 1..4
  add_text(p, "t", 0, 0, 0);                // 2

  ASSERT_TRUE(set_annotation_color(p, 1, 1.5, -0.2, 0.5));
  EXPECT_EQ(p.highlights[0].color, (Color{1.5f, -0.2f, 0.5f, 0.35f}));  // not clamped, alpha kept
  struct Opacity {
    double a;
    float stored;
  };
  for (const Opacity o : {Opacity{1.7, 1.0f}, Opacity{-0.5, 0.0f}, Opacity{0.25, 0.25f}}) {
    set_annotation_opacity(p, 2, o.a);
    EXPECT_FLOAT_EQ(p.texts[0].color.a, o.stored) << o.a;
  }

  p.texts[0].range = {2, 3, 0, 0};
  set_annotation_fades(p, 2, 2, -1);
  EXPECT_EQ(p.texts[0].range, (TimeRange{2, 3, 0.5, 0}));
  p.texts[0].range = {3, 2, 0.4, 0.4};  // a range stored backwards: no fades fit
  set_annotation_fades(p, 2, 5, 5);
  EXPECT_EQ(p.texts[0].range.fade_in, 0);

  struct Range {
    double start, end;
    TimeRange stored;
  };
  const Range ranges[] = {
      {-3, 2, {0, 2, 0.2, 0.2}},
      {5, 4, {5, 5.1, 0.05, 0.05}},
      {12, 20, {9.9, 10.0, 0.05, 0.05}},
      {4, 2, {4, 4.1, 0.05, 0.05}},
  };
  for (const Range& r : ranges) {
    p.highlights[0].range = {0, 5, 0.2, 0.2};
    ASSERT_TRUE(update_annotation_range(p, 1, r.start, r.end));
    const TimeRange& got = p.highlights[0].range;
    EXPECT_NEAR(got.start, r.stored.start, 1e-12) << r.start << ".." << r.end;
    EXPECT_NEAR(got.end, r.stored.end, 1e-12) << r.start << ".." << r.end;
    EXPECT_NEAR(got.fade_in, r.stored.fade_in, 1e-12) << r.start << ".." << r.end;
    EXPECT_NEAR(got.fade_out, r.stored.fade_out, 1e-12) << r.start << ".." << r.end;
  }
  for (auto* failing : {+[](Project& q) { return set_annotation_color(q, 9, 0, 0, 0); },
                        +[](Project& q) { return set_annotation_opacity(q, 9, 0); },
                        +[](Project& q) { return set_annotation_fades(q, 9, 0, 0); },
                        +[](Project& q) { return update_annotation_range(q, 9, 0, 1); }})
    EXPECT_EQ(failing(p).error(), "no such annotation");
}

TEST(AnnotationStyle, ThicknessShapeMaskAndArrowWords) {
  Project p = take_of(10);
  add_arrow(p, {}, {}, 0);                                  // 1
  add_box(p, BoxLook::Mask, {}, 0);                         // 2
  add_box(p, BoxLook::Box, {}, 0);                          // 3
  add_text(p, "t", 0, 0, 0);                                // 4
  add_stroke(p, std::vector<Point>{{0, 0}}, {}, 0.01f, 0);  // 5

  ASSERT_TRUE(set_annotation_style(p, 1, 0.0, true));
  EXPECT_FLOAT_EQ(p.arrows[0].thickness, 0.001f);
  ASSERT_TRUE(set_annotation_style(p, 1, std::nullopt, true));  // only `filled` on an arrow: nothing
  EXPECT_FLOAT_EQ(p.arrows[0].thickness, 0.001f);
  ASSERT_TRUE(set_annotation_style(p, 3, 1.0, true));
  EXPECT_FLOAT_EQ(p.highlights[1].thickness, 0.05f);
  EXPECT_TRUE(p.highlights[1].filled);
  ASSERT_TRUE(set_annotation_style(p, 5, 0.02, std::nullopt));
  EXPECT_FLOAT_EQ(p.strokes[0].thickness, 0.02f);
  EXPECT_EQ(set_annotation_style(p, 4, 0.01, std::nullopt).error(), "no such arrow, highlight or stroke");

  struct Word {
    const char* word;
    MaskStyle mask;
    ArrowStyle arrow;
  };
  const Word words[] = {
      {"pixelate", MaskStyle::Pixelate, ArrowStyle::Arrow}, {"blur", MaskStyle::Blur, ArrowStyle::Arrow},
      {"Blur", MaskStyle::Black, ArrowStyle::Arrow},        {"BLUR", MaskStyle::Black, ArrowStyle::Arrow},
      {"line", MaskStyle::Black, ArrowStyle::Line},         {"double", MaskStyle::Black, ArrowStyle::DoubleArrow},
      {"DoubleArrow", MaskStyle::Black, ArrowStyle::Arrow}, {"arrow", MaskStyle::Black, ArrowStyle::Arrow},
  };
  for (const Word& w : words) {
    ASSERT_TRUE(set_mask_style(p, 2, w.word));
    EXPECT_EQ(p.highlights[0].mask_style, w.mask) << w.word;
    ASSERT_TRUE(set_arrow_style(p, 1, w.word));
    EXPECT_EQ(p.arrows[0].style, w.arrow) << w.word;
  }
  EXPECT_EQ(set_mask_style(p, 3, "blur").error(), "not a mask");
  EXPECT_EQ(set_mask_style(p, 1, "blur").error(), "no such highlight");
  EXPECT_EQ(set_arrow_style(p, 2, "line").error(), "no such arrow");

  // A mask turned into a box keeps its dark colour and fill.
  ASSERT_TRUE(set_highlight_shape(p, 2, false));
  EXPECT_EQ(p.highlights[0].shape, HighlightShape::Rect);
  EXPECT_TRUE(p.highlights[0].filled);
  EXPECT_EQ(p.highlights[0].color, (Color{0.04f, 0.04f, 0.05f, 1}));
  ASSERT_TRUE(set_highlight_shape(p, 3, true));
  EXPECT_EQ(p.highlights[1].shape, HighlightShape::Ellipse);
  EXPECT_EQ(set_highlight_shape(p, 1, true).error(), "no such highlight");
}

TEST(AnnotationOrder, ReorderWordsAndEnds) {
  struct Case {
    const char* dir;
    size_t index, length;
    bool changed;
    size_t to;
  };
  const Case cases[] = {
      {"back", 2, 3, true, 0},     {"back", 0, 3, false, 0},     {"front", 0, 3, true, 2},
      {"front", 2, 3, false, 2},   {"forward", 1, 3, true, 2},   {"forward", 2, 3, false, 2},
      {"backward", 1, 3, true, 0}, {"backward", 0, 3, false, 0}, {"front", 0, 1, false, 0},
  };
  for (const Case& c : cases) {
    auto move = reorder_z(c.dir, c.index, c.length);
    ASSERT_TRUE(move) << c.dir;
    EXPECT_EQ(move->changed, c.changed) << c.dir << " " << c.index;
    if (c.changed) {
      EXPECT_EQ(move->index, c.to) << c.dir << " " << c.index;
    }
  }
  EXPECT_EQ(reorder_z("up", 0, 3).error(), "bad reorder dir: up");

  Project p = take_of(10);
  for (int i = 0; i < 3; ++i) add_text(p, "t", 0, 0, 0);
  const auto order = [&] {
    std::vector<uint32_t> ids;
    for (const auto& t : p.texts) ids.push_back(t.id);
    return ids;
  };
  move_annotation(p, *find_annotation(p, 3), 0);
  EXPECT_EQ(order(), (std::vector<uint32_t>{3, 1, 2}));
  move_annotation(p, *find_annotation(p, 1), 2);
  EXPECT_EQ(order(), (std::vector<uint32_t>{3, 2, 1}));
  add_arrow(p, {}, {}, 0);
  const auto place = find_annotation(p, 4);
  EXPECT_EQ(place->list, AnnotationPlace::List::arrows);
  EXPECT_EQ(place->length, 1u);
  EXPECT_FALSE(find_annotation(p, 77));
}

}  // namespace
}  // namespace tarno_lib::edits
