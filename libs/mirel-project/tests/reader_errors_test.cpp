// The reader's error texts: each case patches the minimal document and expects one text.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "mirel_project/project_file.h"
#include "project_fixture.h"

namespace mirel_project {
namespace {

using nlohmann::json;

// Objects merge key by key; "<erase>" removes a key; any other value replaces.
void apply_patch(json& target, const json& patch) {
  for (auto it = patch.begin(); it != patch.end(); ++it) {
    if (it->is_string() && it->get<std::string>() == "<erase>") {
      target.erase(it.key());
    } else if (it->is_object() && target.contains(it.key()) && target[it.key()].is_object()) {
      apply_patch(target[it.key()], *it);
    } else {
      target[it.key()] = *it;
    }
  }
}

std::string load_error(const char* patch) {
  json doc = json::parse(testing::kMinimalDocument);
  apply_patch(doc, json::parse(patch));
  auto loaded = load_project(doc.dump());
  return loaded ? "<loaded>" : loaded.error();
}

struct Case {
  const char* patch;
  const char* error;
};

// A case is named by its patch, so its test keeps one name from run to run.
void PrintTo(const Case& c, std::ostream* out) { *out << c.patch; }

class ReaderErrors : public ::testing::TestWithParam<Case> {};

TEST_P(ReaderErrors, GivesTheText) { EXPECT_EQ(load_error(GetParam().patch), GetParam().error) << GetParam().patch; }

// The document's own keys and choices.
INSTANTIATE_TEST_SUITE_P(
    Document, ReaderErrors,
    ::testing::Values(
        Case{R"({"frame": "<erase>"})", "missing field `frame`"},
        Case{R"({"frame": "<erase>", "zooms": "<erase>"})", "missing field `zooms`"},
        Case{R"({"zoom_config": "<erase>"})", "missing field `zoom_config`"},
        Case{R"({"source": "<erase>", "aspect": "<erase>"})", "missing field `source`"},
        Case{R"({"cuts": null})", "invalid type: null, expected a sequence"},
        Case{R"({"pointer_captured": 1})", "invalid type: integer `1`, expected a boolean"},
        // `aspect` sorts before `zooms`, so its fault is the one reported.
        Case{R"({"zooms": 5, "aspect": 5})", "invalid type: integer `5`, expected string or map"},
        Case{R"({"aspect": {"Square": 1}})", "invalid type: integer `1`, expected unit"},
        Case{R"({"aspect": "square"})",
             "unknown variant `square`, expected one of `Original`, `Widescreen`, `Vertical`, `Square`, `Portrait`"},
        Case{R"({"aspect": {}})", "invalid value: map, expected map with a single key"},
        Case{R"({"source": null})", "invalid type: null, expected struct SourceInfo"},
        Case{R"({"source": {"width": -1}})", "invalid value: integer `-1`, expected u32"},
        Case{R"({"source": {"width": 4294967296}})", "invalid value: integer `4294967296`, expected u32"},
        Case{R"({"source": {"width": 1920.0}})", "invalid type: floating point `1920.0`, expected u32"},
        Case{R"({"source": {"path": 7}})", "invalid type: integer `7`, expected a string"},
        Case{R"({"source": ["p", 1, 2, 30]})", "invalid length 4, expected struct SourceInfo with 5 elements"},
        Case{R"({"crop": {"x": 0.1, "y": 0.1, "w": 0.5}})", "missing field `h`"},
        Case{R"({"crop": [0.1, 0.1, 0.5, 0.5, 1]})", "invalid length 5, expected fewer elements in array"},
        Case{R"({"zoom_config": {"amount": null}})", "invalid type: null, expected f64"},
        Case{R"({"zoom_config": [1,1,1,1,1,1,1,1,1,1,1,false,1]})",
             "invalid length 13, expected fewer elements in array"},
        Case{R"({"caption_style": {"position": "middle"}})", "unknown variant `middle`, expected `bottom` or `top`"},
        Case{R"({"caption_style": {"size": null}})", "invalid type: null, expected f32"},
        // A finite number beyond f32 must not become infinity (it would be saved as null).
        Case{R"({"caption_style": {"size": 1e300}})", "invalid value: floating point `1e+300`, expected f32"},
        Case{R"({"caption_style": {"size": -3.5e38}})", "invalid value: floating point `-3.5e+38`, expected f32"}));

INSTANTIATE_TEST_SUITE_P(
    FrameAndBackground, ReaderErrors,
    ::testing::Values(
        Case{R"({"frame": {"background": "Solid"}})", "invalid type: unit variant, expected newtype variant"},
        Case{R"({"frame": {"background": {"Solid": "<erase>", "Gradient": [1, 2, 3]}}})",
             "invalid type: sequence, expected struct variant"},
        Case{R"({"frame": {"background": {"Solid": "<erase>", "Gradient": {"from": [1,1,1,1], "to": [0,0,0,1]}}}})",
             "missing field `angle_deg`"},
        Case{R"({"frame": {"background": {"Solid": "<erase>", "Gradient": {"to": [0,0,0,1]}}}})",
             "missing field `from`"},
        Case{R"({"frame": {"background": "Image"}})", "invalid type: unit variant, expected struct variant"},
        Case{R"({"frame": {"background": {"Solid": "<erase>", "Blur": {}}}})", "missing field `radius`"},
        Case{R"({"frame": {"background": {"Solid": "<erase>", "solid": [0,0,0,1]}}})",
             "unknown variant `solid`, expected one of `Solid`, `Gradient`, `Image`, `Blur`"},
        Case{R"({"frame": {"background": {"Blur": {"radius": 1}}}})",
             "invalid value: map, expected map with a single key"},
        Case{R"({"frame": {"background": "<erase>"}})", "missing field `background`"},
        Case{R"({"frame": {"background": {"Solid": [1, 1, 1]}}})",
             "invalid length 3, expected struct Color with 4 elements"},
        Case{R"({"frame": {"background": {"Solid": "#ffffff"}}})",
             "invalid type: string \"#ffffff\", expected struct Color"},
        Case{R"({"frame": {"background": {"Solid": {"a": "<erase>"}}}})", "missing field `a`"},
        Case{R"({"frame": {"shadow": {"offset": 1}}})",
             "invalid type: integer `1`, expected a sequence of 2 f64 values"},
        Case{R"({"frame": {"shadow": {"offset": [1]}}})", "invalid length 1, expected a sequence of 2 f64 values"},
        Case{R"({"frame": {"shadow": {"offset": {"x": 0, "y": 1}}}})",
             "invalid type: map, expected a sequence of 2 f64 values"},
        Case{R"({"frame": [{"Solid": [0,0,0,1]}, 0.1, 0.1]})",
             "invalid length 3, expected struct FrameStyle with 4 elements"}));

INSTANTIATE_TEST_SUITE_P(
    CameraAndCursor, ReaderErrors,
    ::testing::Values(
        Case{R"({"camera": 5})", "invalid type: integer `5`, expected struct CameraOverlay"},
        Case{R"({"camera": [true, "top-left", 0.2, "circle", true, 0, true, 1]})",
             "invalid length 8, expected fewer elements in array"},
        Case{R"({"camera": {"corner": "Top-Left"}})",
             "unknown variant `Top-Left`, expected one of `top-left`, `top-right`, `bottom-left`, `bottom-right`"},
        Case{R"({"camera": {"shape": {"wide": true}}})", "invalid type: boolean `true`, expected unit"},
        Case{R"({"camera": {"size": "big"}})", "invalid type: string \"big\", expected f32"},
        Case{R"({"cursor": {"hide_idle": 0}})", "invalid type: integer `0`, expected a boolean"}));

INSTANTIATE_TEST_SUITE_P(
    Events, ReaderErrors,
    ::testing::Values(
        Case{R"({"events": ["KeyType"]})", "invalid type: unit variant, expected struct variant"},
        Case{R"({"events": [{"Click": {"t": 0.5, "pos": [0.2, 0.3]}}]})", "missing field `button`"},
        Case{R"({"events": [{"Scroll": {"t": 1.0, "delta": 3}}]})", "missing field `pos`"},
        Case{R"({"events": [{"Click": {"t": 0.5, "pos": [0.2, 0.3], "button": "right"}}]})",
             "unknown variant `right`, expected one of `Left`, `Right`, `Middle`, `Other`"},
        Case{R"({"events": [{"Move": {"t": 1, "pos": [0.1, 0.2]}, "KeyType": {"t": 1}}]})",
             "invalid value: map, expected map with a single key"},
        Case{R"({"events": [{"Move": {"t": 1, "pos": [0.5]}}]})",
             "invalid length 1, expected a sequence of 2 f64 values"},
        Case{R"({"events": [{"Move": {"t": 1, "pos": [0.5, 0.5, 0.5]}}]})",
             "invalid length 3, expected fewer elements in array"},
        Case{R"({"events": [{"Move": {"t": 1, "pos": [0.5, "x"]}}]})", "invalid type: string \"x\", expected f64"},
        Case{R"({"events": [{"Move": [1, [0.5, 0.5]]}]})", "invalid type: sequence, expected struct variant"},
        Case{R"({"events": [{"Tap": {"t": 1}}]})",
             "unknown variant `Tap`, expected one of `Move`, `Click`, `Scroll`, `DragStart`, `DragEnd`, `KeyType`, "
             "`ZoomMark`"},
        Case{R"({"events": [3]})", "invalid type: integer `3`, expected string or map"}));

INSTANTIATE_TEST_SUITE_P(
    TimelineRecords, ReaderErrors,
    ::testing::Values(
        Case{R"({"cuts": [[1.0]]})", "invalid length 1, expected struct Trim with 2 elements"},
        Case{R"({"cuts": [[1.0, 2.0, 3.0]]})", "invalid length 3, expected fewer elements in array"},
        Case{R"({"trim": "all"})", "invalid type: string \"all\", expected struct Trim"},
        Case{R"({"speed_regions": [{"start": 10, "end": 14}]})", "missing field `factor`"},
        Case{R"({"speed_regions": [{"end": 14, "factor": 2}]})", "missing field `start`"},
        Case{R"({"key_taps": [{"t": 3, "label": 7}]})", "invalid type: integer `7`, expected a string"},
        Case{R"({"key_taps": [[3]]})", "invalid length 1, expected struct KeyTap with 2 elements"},
        Case{R"({"zooms": [{"start": 2, "end": 6, "amount": 1.8, "mode": "Auto"}]})",
             "missing field `edge_snap_ratio`"},
        Case{R"({"zooms": [{"start": 2, "end": 6, "edge_snap_ratio": 0.2}]})", "missing field `amount`"},
        Case{R"({"zooms": [[2, 6, 1.8, {"Auto": 1}, 0.25]]})", "invalid type: integer `1`, expected unit"},
        Case{R"({"zooms": [[2, 6, 1.8, "Manual", 0.25]]})", "invalid type: unit variant, expected struct variant"},
        Case{R"({"zooms": [[2, 6, 1.8, {"Manual": {}}, 0.25]]})", "missing field `pos`"},
        Case{R"({"zooms": [[2, 6, 1.8, {"Manual": [0.3, 0.6]}, 0.25]]})",
             "invalid type: sequence, expected struct variant"},
        Case{R"({"zooms": [[2, 6, 1.8, {"Zoom": null}, 0.25]]})",
             "unknown variant `Zoom`, expected `Auto` or `Manual`"},
        Case{R"({"zooms": [[2, 6, 1.8, "Auto", 0.25, "snappy"]]})",
             "unknown variant `snappy`, expected one of `Smooth`, `Snappy`, `Slow`"},
        Case{R"({"zooms": [[2, 6, 1.8, "Auto", 0.25, null]]})", "invalid type: null, expected string or map"},
        Case{R"({"zooms": [[2, 6, 1.8, "Auto"]]})", "invalid length 4, expected struct ZoomKeyframe with 6 elements"},
        Case{R"({"zooms": [[2, 6, 1.8, "Auto", 0.25, "Slow", 1]]})",
             "invalid length 7, expected fewer elements in array"}));

INSTANTIATE_TEST_SUITE_P(
    AudioAndCaptions, ReaderErrors,
    ::testing::Values(
        Case{R"({"audio": [{"offset": 0.5}]})", "missing field `kind`"},
        Case{R"({"audio": [{"kind": "Mic"}]})", "unknown variant `Mic`, expected `mic` or `system`"},
        Case{R"({"audio": [{"kind": null}]})", "invalid type: null, expected string or map"},
        Case{R"({"audio": [{"kind": "mic", "gain": "2"}]})", "invalid type: string \"2\", expected f32"},
        Case{R"({"audio": [{"kind": "mic", "muted": 1}]})", "invalid type: integer `1`, expected a boolean"},
        Case{R"({"audio": [[]]})", "invalid length 0, expected struct AudioTrack with 6 elements"},
        Case{R"({"captions": [{"id": 1, "text": "a"}]})", "missing field `range`"},
        Case{R"({"captions": [{"id": 1, "range": [0, 1, 0, 0]}]})", "missing field `text`"},
        Case{R"({"captions": [[1, "a"]]})", "invalid length 2, expected struct Caption with 4 elements"},
        Case{R"({"captions": [[-1, "a", [0, 1, 0, 0]]]})", "invalid value: integer `-1`, expected u32"},
        Case{R"({"captions": [[1, "a", [0, 1, 0, 0], 5]]})", "invalid type: integer `5`, expected a string"},
        Case{R"({"captions": [[1, "a", {"start": 0, "end": 1, "fade_in": 0}]]})", "missing field `fade_out`"}));

INSTANTIATE_TEST_SUITE_P(
    Annotations, ReaderErrors,
    ::testing::Values(
        Case{R"({"texts": [{"id": 1, "text": "a", "pos": [0, 0], "font_size": 0.05, "color": [1, 1, 1, 1]}]})",
             "missing field `range`"},
        Case{R"({"texts": [{"text": "a", "pos": [0, 0], "font_size": 0.05, "color": [1,1,1,1], "range": [0,1,0,0]}]})",
             "missing field `id`"},
        Case{R"({"texts": [{"id": 1, "bold": null}]})", "invalid type: null, expected a boolean"},
        Case{R"({"texts": [{"id": 7.0}]})", "invalid type: floating point `7.0`, expected u32"},
        Case{R"({"texts": [[1, "a", [0, 0], 0.05, [1, 1, 1, 1]]]})",
             "invalid length 9, expected struct TextAnnotation with 10 elements"},
        Case{R"({"arrows": [{"id": 1, "style": "arrow"}]})",
             "unknown variant `arrow`, expected one of `Arrow`, `Line`, `DoubleArrow`"},
        Case{R"({"highlights": [{"id": 3, "rect": [0, 0, 1, 1], "color": [1, 1, 1, 1], "thickness": 1,
                                 "range": [0, 1, 0, 0]}]})",
             "missing field `filled`"},
        Case{R"({"highlights": [{"shape": "rect"}]})",
             "unknown variant `rect`, expected one of `Rect`, `Ellipse`, `Mask`, `Spotlight`"},
        Case{R"({"highlights": [{"mask_style": {"Blur": {}}}]})", "invalid type: map, expected unit"},
        Case{R"({"highlights": [{"rect": [0, 0, 1, 1, 1]}]})", "invalid length 5, expected fewer elements in array"},
        Case{R"({"strokes": [{"id": 1, "points": null}]})", "invalid type: null, expected a sequence"},
        Case{R"({"strokes": [{"points": [[0, 0], [1, 2, 3]]}]})", "invalid length 3, expected fewer elements in array"},
        Case{R"({"strokes": [7]})", "invalid type: integer `7`, expected struct StrokeAnnotation"}));

TEST(ReaderTopLevel, RefusesWhatIsNotAProject) {
  struct TopCase {
    const char* text;
    const char* error;
  };
  const TopCase cases[] = {
      {"true", "invalid type: boolean `true`, expected struct Project"},
      {"\"x\"", "invalid type: string \"x\", expected struct Project"},
      {"[]", "invalid length 0, expected struct Project with 27 elements"},
      {"[2, {\"path\": \"p\", \"width\": 1, \"height\": 1, \"fps\": 1, \"duration\": 1}, {}, []]",
       "invalid length 5, expected struct Project with 27 elements"},
      {R"({"schema": 3})",
       "this project was saved by a newer Mirel (schema 3, this build understands up to schema 2); please update Mirel "
       "to open it"},
  };
  for (const TopCase& c : cases) {
    auto loaded = load_project(c.text);
    ASSERT_FALSE(loaded) << c.text;
    EXPECT_EQ(loaded.error(), c.error);
  }
}

TEST(ReaderTopLevel, ParseErrorsCarryLineAndColumn) {
  auto open_brace = load_project("{");
  ASSERT_FALSE(open_brace);
  EXPECT_TRUE(open_brace.error().ends_with(" at line 1 column 2")) << open_brace.error();

  auto bad_value = load_project("{\n  \"schema\": 2,\n  \"source\": tru\n}");
  ASSERT_FALSE(bad_value);
  EXPECT_TRUE(bad_value.error().find(" at line 3 column ") != std::string::npos) << bad_value.error();

  // A number the parser cannot hold as an f64 is a parse fault with its place, not infinity.
  auto overflow = load_project("{\"schema\": 2,\n \"x\": 1e400}");
  ASSERT_FALSE(overflow);
  EXPECT_TRUE(overflow.error().find(" at line 2 column ") != std::string::npos) << overflow.error();

  auto trailing = load_project("{} {}");
  EXPECT_FALSE(trailing);
}

}  // namespace
}  // namespace mirel_project
