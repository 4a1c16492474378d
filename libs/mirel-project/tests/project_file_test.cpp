// Loading and saving whole documents: defaults, the schema step, round trips and golden files.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include <nlohmann/json.hpp>

#include "mirel_project/project_file.h"
#include "mirel_testing/support.h"
#include "project_fixture.h"

namespace mirel_project {
namespace {

using nlohmann::json;

std::string golden_path(const char* name) { return std::string(TARNO_TEST_DATA_DIR) + "/tests/golden/" + name; }

// Compares with a golden file; TARNO_UPDATE_GOLDEN=1 rewrites it instead.
void expect_golden(const char* name, const std::string& text) {
  if (std::getenv("TARNO_UPDATE_GOLDEN") != nullptr) mirel_testing::write_file(golden_path(name), text);
  EXPECT_EQ(text, mirel_testing::read_file(golden_path(name)));
}

Project must_load(std::string_view text) {
  auto loaded = load_project(text);
  EXPECT_TRUE(loaded) << loaded.error();
  return loaded ? *loaded : Project{};
}

TEST(LoadProject, MinimalDocumentTakesEveryDefault) {
  const Project p = must_load(testing::kMinimalDocument);
  EXPECT_EQ(p.schema, 2u);
  EXPECT_EQ(p.source, (SourceInfo{"C:/takes/a/frames", 1920, 1080, 60.0, 12.5}));
  EXPECT_EQ(p.zoom_config, ZoomConfig{});
  EXPECT_TRUE(p.events.empty() && p.strokes.empty() && p.cuts.empty() && p.key_taps.empty() && p.audio.empty() &&
              p.captions.empty());
  EXPECT_FALSE(p.trim || p.crop || p.cursor || p.camera);
  EXPECT_FALSE(p.show_clicks || p.click_sound || p.show_keys || p.spotlight);
  EXPECT_TRUE(p.pointer_captured && p.motion_blur);
  EXPECT_EQ(p.caption_style, (CaptionStyle{true, 0.045f, CaptionPosition::bottom, false}));
  EXPECT_EQ(p.aspect, Aspect::Widescreen);
  EXPECT_EQ(p.frame.shadow.color, (Color{0, 0, 0, 0.5f}));
}

TEST(LoadProject, OptionalRecordsTakeTheirDefaults) {
  json doc = json::parse(testing::kMinimalDocument);
  doc["camera"] = json::object();
  doc["cursor"] = json::array({2});
  doc["zoom_config"] = json::array({2.5});
  doc["caption_style"] = {{"position", "top"}};
  doc["audio"] = json::array({json::array({"mic", 0.25, 0.8}), {{"kind", {{"system", nullptr}}}}});
  doc["captions"] = json::array(
      {json::array({1, "a", {0, 1, 0, 0}}), {{"id", 2}, {"text", "b"}, {"range", {0, 1, 0, 0}}, {"translation", "B"}}});
  doc["aspect"] = {{"Square", nullptr}};
  doc["zooms"] = json::array({json::array({2.0, 6.5, 1.8, "Auto", 0.25}),
                              {{"start", 8},
                               {"end", 9},
                               {"amount", 2},
                               {"mode", {{"Manual", {{"pos", {0.3, 0.6}}, {"extra", 1}}}}},
                               {"edge_snap_ratio", 0.25},
                               {"style", {{"Snappy", nullptr}}}}});
  doc["events"] = json::array({{{"KeyType", {{"t", 2}, {"pos", "ignored"}}}}, {{"Move", {{"t", 1}, {"pos", {0, 1}}}}}});
  doc["texts"] =
      json::array({json::array({1, "t", {0, 0}, 0.05, {1, 1, 1, 1}, false, false, false, "", {0, 1, 0, 0}})});
  doc["highlights"] = json::array({{{"id", 3},
                                    {"rect", {0, 0, 1, 1}},
                                    {"color", {1, 1, 1, 1}},
                                    {"thickness", 2},
                                    {"filled", false},
                                    {"range", {0, 1, 0, 0}},
                                    {"opacity", "ignored"}}});
  doc["version"] = 7;
  const Project p = must_load(doc.dump());

  EXPECT_EQ(p.camera, CameraOverlay{});
  EXPECT_EQ(p.cursor, (CursorStyle{2.0f, 0.05f, false}));
  ZoomConfig zc;
  zc.amount = 2.5;
  EXPECT_EQ(p.zoom_config, zc);
  EXPECT_EQ(p.caption_style.position, CaptionPosition::top);
  EXPECT_TRUE(p.caption_style.visible);
  ASSERT_EQ(p.audio.size(), 2u);
  EXPECT_EQ(p.audio[0], (AudioTrack{AudioSource::mic, 0.25, 0.8f, false, false, false}));
  EXPECT_EQ(p.audio[1], (AudioTrack{AudioSource::system, 0.0, 1.0f, false, false, false}));
  EXPECT_EQ(p.captions[0].translation, std::nullopt);
  EXPECT_EQ(p.captions[1].translation, "B");
  EXPECT_EQ(p.aspect, Aspect::Square);
  EXPECT_EQ(p.zooms[0].style, ZoomStyle::Smooth);
  EXPECT_EQ(p.zooms[1].mode, (ZoomMode{ZoomMode::Manual{{0.3, 0.6}}}));
  EXPECT_EQ(p.zooms[1].style, ZoomStyle::Snappy);
  EXPECT_EQ(p.events[0], InputEvent{InputEvent::KeyType{2.0}});
  EXPECT_EQ(p.events[1], (InputEvent{InputEvent::Move{1.0, {0.0, 1.0}}}));
  EXPECT_EQ(p.highlights[0].shape, HighlightShape::Rect);
  EXPECT_EQ(p.highlights[0].mask_style, MaskStyle::Black);
  EXPECT_EQ(p.highlights[0].thickness, 2.0f);
}

TEST(LoadProject, SchemaStep) {
  struct SchemaCase {
    const char* value;  // nullptr: key removed
    bool loads;
  };
  // Past the u32 range is newer too, never narrowed (4294967297 would otherwise read as 1).
  const SchemaCase cases[] = {{nullptr, true},       {"\"3\"", true},       {"-1", true},
                              {"2.5", true},         {"3.0", true},         {"null", true},
                              {"0", true},           {"3", false},          {"4294967295", false},
                              {"4294967297", false}, {"4294967298", false}, {"18446744073709551615", false}};
  for (const SchemaCase& c : cases) {
    json doc = json::parse(testing::kMinimalDocument);
    if (c.value)
      doc["schema"] = json::parse(c.value);
    else
      doc.erase("schema");
    auto loaded = load_project(doc.dump());
    EXPECT_EQ(bool(loaded), c.loads) << (c.value ? c.value : "absent");
    if (loaded) {
      EXPECT_EQ(loaded->schema, 2u);
      EXPECT_NE(save_project(*loaded).find("\"schema\": 2,"), std::string::npos);
    }
  }
}

TEST(LoadProject, RepeatedKeyKeepsTheLastValue) {
  std::string text = testing::kMinimalDocument;
  text.replace(text.find("\"zooms\": []"), 11,
               R"("zooms": [[1, 2, 1.5, "Auto", 0.1]], "zooms": [[3, 4, 2, "Auto", 0.2], [5, 6, 2, "Auto", 0.2]])");
  const Project p = must_load(text);
  ASSERT_EQ(p.zooms.size(), 2u);
  EXPECT_EQ(p.zooms[0].start, 3.0);
}

json array_form_of(const Project& p) {
  const json object = json::parse(save_project(p));
  static const char* kKeys[] = {
      "schema",     "source",      "zoom_config", "zooms",         "events",        "texts",       "arrows",
      "highlights", "strokes",     "trim",        "speed_regions", "cuts",          "show_clicks", "click_sound",
      "key_taps",   "show_keys",   "crop",        "frame",         "aspect",        "audio",       "pointer_captured",
      "cursor",     "motion_blur", "camera",      "captions",      "caption_style", "spotlight"};
  json array = json::array();
  for (const char* key : kKeys) array.push_back(object.at(key));
  return array;
}

TEST(LoadProject, ArrayFormReadsByPosition) {
  const Project full = testing::full_project();
  json array = array_form_of(full);
  EXPECT_EQ(must_load(array.dump()), full);

  // Nineteen elements: the rest take their defaults.
  json short_array(array.begin(), array.begin() + 19);
  const Project p = must_load(short_array.dump());
  EXPECT_TRUE(p.audio.empty() && p.captions.empty());
  EXPECT_TRUE(p.pointer_captured && p.motion_blur && !p.spotlight);
  EXPECT_EQ(p.frame, full.frame);

  json too_long = array;
  too_long.push_back(1);
  EXPECT_EQ(load_project(too_long.dump()).error(), "invalid length 28, expected fewer elements in array");

  // `trim` counts as required in this form.
  json up_to_speed(array.begin(), array.begin() + 9);
  EXPECT_EQ(load_project(up_to_speed.dump()).error(), "invalid length 9, expected struct Project with 27 elements");
  json to_sixteen(array.begin(), array.begin() + 16);
  EXPECT_EQ(load_project(to_sixteen.dump()).error(), "invalid length 17, expected struct Project with 27 elements");
}

// An array document gets the same schema step as an object, so saving it gives a document that
// loads back equal instead of one refused as newer (or one whose schema changed).
TEST(LoadProject, ArrayFormSchemaIsCheckedAndUpgraded) {
  json array = array_form_of(testing::full_project());
  for (int schema : {0, 1, 2}) {
    array[0] = schema;
    auto loaded = load_project(array.dump());
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(loaded->schema, 2u);
    EXPECT_EQ(load_project(save_project(*loaded)), loaded);
  }
  array[0] = 3;
  EXPECT_EQ(load_project(array.dump()).error(),
            "this project was saved by a newer Mirel (schema 3, this build understands up to schema 2); please "
            "update Mirel to open it");
  array[0] = 4294967297ull;
  EXPECT_EQ(load_project(array.dump()).error(),
            "this project was saved by a newer Mirel (schema 4294967297, this build understands up to schema 2); "
            "please update Mirel to open it");
  array[0] = "2";
  EXPECT_EQ(load_project(array.dump()).error(), "invalid type: string \"2\", expected u32");
}

TEST(SaveProject, FullProjectRoundTripsAndMatchesGolden) {
  const Project full = testing::full_project();
  const std::string text = save_project(full);
  expect_golden("full_project.json", text);
  EXPECT_EQ(must_load(text), full);
}

TEST(SaveProject, MinimalDocumentMatchesGolden) {
  const std::string text = save_project(must_load(testing::kMinimalDocument));
  expect_golden("minimal_project.json", text);
}

// Every record in every form it can be written in: the full project with a record of each choice
// in its lists, then projects of default records with every optional record present, one for each
// value of the choices a project holds once.
TEST(SaveProject, EveryChoiceOfEveryRecordMatchesGolden) {
  Project full = testing::full_project();
  full.events.push_back(InputEvent{InputEvent::Click{6.0, {0.2, 0.3}, MouseButton::Right}});
  full.events.push_back(InputEvent{InputEvent::Click{6.5, {0.4, 0.5}, MouseButton::Middle}});
  for (const ArrowStyle style : {ArrowStyle::Arrow, ArrowStyle::Line}) {
    ArrowAnnotation arrow = full.arrows[0];
    arrow.id = 10 + static_cast<std::uint32_t>(style);
    arrow.style = style;
    full.arrows.push_back(arrow);
  }
  for (const HighlightShape shape : {HighlightShape::Rect, HighlightShape::Ellipse, HighlightShape::Spotlight}) {
    HighlightBox box = full.highlights[0];
    box.id = 20 + static_cast<std::uint32_t>(shape);
    box.shape = shape;
    box.mask_style = static_cast<MaskStyle>(static_cast<int>(shape) % 3);
    box.filled = false;
    full.highlights.push_back(box);
  }
  full.frame.background = Background{Background::Image{"/home/u/Pictures/back \"drop\".jpg"}};
  std::string text = save_project(full);
  EXPECT_EQ(must_load(text), full);

  const Background backgrounds[] = {Background{}, Background{Background::Gradient{}}, Background{Background::Image{}},
                                    Background{Background::Blur{}},
                                    Background{Background::Solid{{0.1f, 0.2f, 0.3f, 1}}}};
  for (int i = 0; i < 5; ++i) {
    Project defaults;
    defaults.trim = Trim{};
    defaults.crop = CropRect{};
    defaults.cursor = CursorStyle{};
    defaults.camera = CameraOverlay{};
    defaults.camera->corner = static_cast<CameraCorner>(i % 4);
    defaults.camera->shape = static_cast<CameraShape>(i % 3);
    defaults.aspect = static_cast<Aspect>(i);
    defaults.caption_style.position = static_cast<CaptionPosition>(i % 2);
    defaults.frame.background = backgrounds[i];
    if (i == 0) {
      defaults.zooms = {ZoomKeyframe{}};
      defaults.events = {InputEvent{}};
      defaults.texts = {TextAnnotation{}};
      defaults.arrows = {ArrowAnnotation{}};
      defaults.highlights = {HighlightBox{}};
      defaults.strokes = {StrokeAnnotation{}};
      defaults.speed_regions = {SpeedRegion{}};
      defaults.cuts = {Trim{}};
      defaults.key_taps = {KeyTap{}};
      defaults.audio = {AudioTrack{}};
      defaults.captions = {Caption{}};
    }
    const std::string document = save_project(defaults);
    EXPECT_EQ(must_load(document), defaults) << i;
    text.append("\n").append(document);
  }
  expect_golden("every_choice.json", text);
}

// Values at the edges of f32 and f64 must come back bit for bit.
TEST(SaveProject, ExtremeNumbersRoundTrip) {
  Project p = testing::full_project();
  p.source.duration = std::numeric_limits<double>::max();
  p.source.fps = std::numeric_limits<double>::denorm_min();
  p.zoom_config.amount = -0.0;
  p.zoom_config.hold = 1e16;
  p.zoom_config.pre_roll = 1.5e-7;
  p.zoom_config.merge_gap = 0.1 + 0.2;
  p.caption_style.size = std::numeric_limits<float>::max();
  p.cursor->size = std::numeric_limits<float>::denorm_min();
  p.cursor->smoothing = -std::numeric_limits<float>::min();
  p.texts[0].font_size = 16777217.0f;
  p.audio[0].gain = 1e12f;
  static constexpr char kControl[] = "nul\0byte \x7f \x1f end";
  p.texts[0].text = std::string(kControl, sizeof kControl - 1);
  const Project back = must_load(save_project(p));
  EXPECT_EQ(back, p);
  EXPECT_TRUE(std::signbit(back.zoom_config.amount));
}

TEST(SaveProject, NonFiniteNumbersAreWrittenAsNull) {
  Project p = must_load(testing::kMinimalDocument);
  p.source.duration = std::numeric_limits<double>::quiet_NaN();
  p.caption_style.size = std::numeric_limits<float>::infinity();
  const std::string text = save_project(p);
  EXPECT_NE(text.find("\"duration\": null"), std::string::npos);
  EXPECT_NE(text.find("\"size\": null"), std::string::npos);
  // `caption_style` sorts before `source`, so its null is the one refused.
  EXPECT_EQ(load_project(text).error(), "invalid type: null, expected f32");
}

TEST(ProjectFile, SaveReplacesThroughATemporaryFile) {
  mirel_testing::TempDir dir;
  const auto path = dir.path() / "project.json";
  mirel_testing::write_file(path, "old");
  const Project full = testing::full_project();
  ASSERT_TRUE(save_project_file(path, full));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "project.json.tmp"));
  EXPECT_EQ(mirel_testing::read_file(path), save_project(full));
  auto loaded = load_project_file(path);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(*loaded, full);

  auto missing = load_project_file(dir.path() / "none.json");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("none.json"), std::string::npos);
}

}  // namespace
}  // namespace mirel_project
