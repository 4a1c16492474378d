// Paste items: the kind word, both forms, and where their reading differs from the document's.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "mirel_project/paste_item.h"

namespace mirel_project {
namespace {

using nlohmann::json;

constexpr std::string_view kText =
    R"({"id": 9, "text": "hi", "pos": [0.1, 0.2], "font_size": 0.05, "color": [1, 1, 1, 1], "range": [1, 2, 0, 0]})";

std::string error_of(const char* text) {
  auto item = read_paste_item(json::parse(text));
  return item ? "<read>" : item.error();
}

TEST(PasteItem, ErrorTexts) {
  struct Case {
    const char* item;
    const char* error;
  };
  const Case cases[] = {
      {"null", "invalid type: null, expected internally tagged enum PasteItem"},
      {"5", "invalid type: integer `5`, expected internally tagged enum PasteItem"},
      {"{}", "missing field `kind`"},
      {"[]", "missing field `kind`"},
      {R"({"kind": 2})", "invalid type: integer `2`, expected variant identifier"},
      // A kind fault is reported before the missing keys of the record.
      {R"({"kind": "Box"})", "unknown variant `Box`, expected one of `text`, `arrow`, `box`, `stroke`"},
      {R"({"kind": "text"})", "missing field `id`"},
      {R"({"kind": "box", "id": 1, "rect": [0, 0, 1, 1], "color": [1, 1, 1, 1], "thickness": 1, "filled": true})",
       "missing field `range`"},
      {R"(["stroke"])", "invalid length 0, expected struct StrokeAnnotation with 5 elements"},
      {R"(["stroke", 1, [], [1, 1, 1, 1], 0.01, [0, 1, 0, 0], 6])",
       "invalid length 6, expected 5 elements in sequence"},
      {R"(["text", 1, "a", [0, 0], 0.05, [1, 1, 1, 1]])",
       "invalid length 9, expected struct TextAnnotation with 10 elements"},
      {R"({"kind": "stroke", "thickness": true})", "invalid type: boolean `true`, expected f32"},
      {R"({"kind": "text", "pos": [0.1, 0.2, 0.3]})", "invalid length 3, expected 2 elements in sequence"},
      {R"({"kind": "box", "rect": [0, 0, 1, 1, 1]})", "invalid length 5, expected 4 elements in sequence"},
      {R"({"kind": "box", "shape": {"Spotlight": 1}})", "invalid type: integer `1`, expected unit"},
      {R"({"kind": "box", "shape": "rect"})",
       "unknown variant `rect`, expected one of `Rect`, `Ellipse`, `Mask`, `Spotlight`"},
      {R"({"kind": "text", "font": null})", "invalid type: null, expected a string"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.item), c.error) << c.item;
}

TEST(PasteItem, KindAnywhereAndDefaults) {
  json first = json::parse(kText);
  json with_kind = {{"kind", "text"}};
  with_kind.update(first);
  json last = first;
  last["zz"] = 1;
  last["kind"] = "text";
  last["style"] = "not for texts";
  auto a = read_paste_item(with_kind), b = read_paste_item(last);
  ASSERT_TRUE(a) << a.error();
  ASSERT_TRUE(b) << b.error();
  EXPECT_EQ(*a, *b);
  const auto& text = std::get<TextAnnotation>(a->value);
  EXPECT_EQ(text.id, 9u);
  EXPECT_FALSE(text.bold || text.italic || text.background);
  EXPECT_EQ(text.font, "");
  EXPECT_STREQ(paste_kind_word(*a), "text");

  auto box = read_paste_item(json::parse(
      R"({"kind": "box", "id": 1, "rect": [0, 0, 1, 1], "color": [1, 1, 1, 1], "thickness": 1, "filled": true,
          "range": [0, 1, 0, 0], "mask_style": {"Blur": {}}})"));
  ASSERT_TRUE(box) << box.error();
  EXPECT_EQ(std::get<HighlightBox>(box->value).shape, HighlightShape::Rect);
  EXPECT_EQ(std::get<HighlightBox>(box->value).mask_style, MaskStyle::Blur);

  auto arrow = read_paste_item(
      json::parse(R"(["arrow", 4, [0, 0], [1, 1], [1, 0, 0, 1], 0.01, {"Line": null}, [0, 1, 0.1, 0.1]])"));
  ASSERT_TRUE(arrow) << arrow.error();
  EXPECT_EQ(std::get<ArrowAnnotation>(arrow->value).style, ArrowStyle::Line);

  auto stroke = read_paste_item(json::parse(R"(["stroke", 1, [[0, 0], [1, 1]], [1, 1, 1, 1], 0.01, [0, 1, 0, 0]])"));
  ASSERT_TRUE(stroke) << stroke.error();
  EXPECT_EQ(std::get<StrokeAnnotation>(stroke->value).points.size(), 2u);
}

// Arguments built in code hold their integers signed; they read like parsed ones.
TEST(PasteItem, SignedIntegersFromCode) {
  json item = json::parse(kText);
  item["kind"] = "text";
  item["id"] = std::int64_t{12};
  auto read = read_paste_item(item);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(std::get<TextAnnotation>(read->value).id, 12u);
  item["id"] = std::int64_t{-3};
  EXPECT_EQ(read_paste_item(item).error(), "invalid value: integer `-3`, expected u32");
}

TEST(PasteItems, ListInOrderOrFirstFault) {
  json text_item = json::parse(kText);
  text_item["kind"] = "text";
  const json list = json::array({text_item, json::parse(R"(["stroke", 2, [], [1, 1, 1, 1], 0.01, [0, 1, 0, 0]])")});
  auto items = read_paste_items(list);
  ASSERT_TRUE(items) << items.error();
  ASSERT_EQ(items->size(), 2u);
  EXPECT_STREQ(paste_kind_word((*items)[1]), "stroke");
  EXPECT_EQ(read_paste_items(json::array())->size(), 0u);
  EXPECT_EQ(read_paste_items(json::object()).error(), "invalid type: map, expected a sequence");
  EXPECT_EQ(read_paste_items(json::parse(R"([["stroke"], {"kind": 1}])")).error(),
            "invalid length 0, expected struct StrokeAnnotation with 5 elements");
}

}  // namespace
}  // namespace mirel_project
