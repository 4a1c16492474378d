#include <gtest/gtest.h>
#include <mirel_testing/support.h>

#include <fstream>

#include "command_fixture.h"
#include "mirel_audio/wav.h"
#include "tarno_lib/engine/testing/test_engine.h"

namespace tarno_lib::commands {
namespace {

using nlohmann::json;

class LookCommands : public ::testing::Test, public testing::CommandApp {
 protected:
  void open() {
    mirel_project::Project p;
    p.source = {"/takes/t/frames", 1920, 1080, 30.0, 10.0};
    p.frame.background.value = mirel_project::Background::Solid{{0, 0, 0, 1}};
    tarno_lib::testing::open_take(*core, std::move(p));
  }
  mirel_project::Project project() {
    auto locked = core->take.lock();
    return locked.take()->project;
  }
  std::shared_ptr<EngineCore> core = tarno_lib::testing::test_engine();
};

TEST_F(LookCommands, ListAnnotationsWritesEveryKindInItsKeyOrder) {
  engine->fill(core);
  open();
  EXPECT_EQ(call("add_text", {{"text", "Hi \"you\""}, {"x", 0.25}, {"y", 0.5}, {"t", 1}}).text(), "1");
  EXPECT_EQ(call("add_arrow", {{"fx", 0.1}, {"fy", 0.2}, {"tx", 0.3}, {"ty", 0.4}, {"t", 9.8}}).text(), "2");
  EXPECT_EQ(call("add_highlighter", {{"x", 0}, {"y", 0.5}, {"w", 1}, {"h", 0.125}, {"t", 0}}).text(), "3");
  EXPECT_EQ(call("add_stroke",
                 {{"points", {{-1, 0.5}, {0.75, 2}}}, {"color", {0.1, 0.2, 0.3, 1}}, {"thickness", 0.012}, {"t", 2}})
                .text(),
            "4");
  EXPECT_EQ(call("add_mask", {{"x", 0.5}, {"y", 0.5}, {"w", 0.1}, {"h", 0.1}, {"t", 8.5}}).text(), "5");
  EXPECT_EQ(call("set_mask_style", {{"id", 5}, {"style", "pixelate"}}).text(), "null");
  const char* golden =
      R"({"texts":[{"id":1,"text":"Hi \"you\"","pos":[0.25,0.5],"font_size":0.05,)"
      R"("color":{"r":1.0,"g":1.0,"b":1.0,"a":1.0},"bold":true,"italic":false,"background":false,"font":"",)"
      R"("range":{"start":1.0,"end":4.0,"fade_in":0.2,"fade_out":0.2}}],)"
      R"("arrows":[{"id":2,"from":[0.1,0.2],"to":[0.3,0.4],"color":{"r":0.95,"g":0.25,"b":0.25,"a":1.0},)"
      R"("thickness":0.006,"style":"Arrow","range":{"start":9.8,"end":10.3,"fade_in":0.2,"fade_out":0.2}}],)"
      R"("highlights":[{"id":3,"rect":{"x":0.0,"y":0.5,"w":1.0,"h":0.125},"color":{"r":1.0,"g":0.86,"b":0.18,"a":0.35},)"
      R"("thickness":0.005,"filled":true,"shape":"Rect","mask_style":"Black",)"
      R"("range":{"start":0.0,"end":3.0,"fade_in":0.2,"fade_out":0.2}},)"
      R"({"id":5,"rect":{"x":0.5,"y":0.5,"w":0.1,"h":0.1},"color":{"r":0.04,"g":0.04,"b":0.05,"a":1.0},)"
      R"("thickness":0.0,"filled":true,"shape":"Mask","mask_style":"Pixelate",)"
      R"("range":{"start":8.5,"end":10.0,"fade_in":0.0,"fade_out":0.0}}],)"
      R"("strokes":[{"id":4,"points":[[0.0,0.5],[0.75,1.0]],"color":{"r":0.1,"g":0.2,"b":0.3,"a":1.0},)"
      R"("thickness":0.012,"range":{"start":2.0,"end":5.0,"fade_in":0.2,"fade_out":0.2}}]})";
  EXPECT_EQ(call("list_annotations", json::object()).text(), golden);
}

TEST_F(LookCommands, PasteAnswersKindsAndIdsAndRoundTripsTheList) {
  EXPECT_EQ(call("paste_annotations", {{"items", json::array()}, {"at", 1}}).error(), "engine-starting");
  engine->fill(core);
  EXPECT_EQ(call("paste_annotations", {{"items", json::array()}, {"at", 1}}).text(), "[]");  // no take needed
  open();
  call("add_text", {{"text", "a"}, {"x", 0.1}, {"y", 0.1}, {"t", 1}});
  call("add_box", {{"x", 0.1}, {"y", 0.1}, {"w", 0.1}, {"h", 0.1}, {"t", 4}});
  const json listed = call("list_annotations", json::object()).value();
  json items = json::array();
  for (json item : listed["texts"]) items.push_back((item["kind"] = "text", item));
  for (json item : listed["highlights"]) items.push_back((item["kind"] = "box", item));
  EXPECT_EQ(call("paste_annotations", {{"items", items}, {"at", 6}}).text(),
            R"([{"kind":"text","id":3},{"kind":"box","id":4}])");
  const auto p = project();
  EXPECT_DOUBLE_EQ(p.texts[1].range.start, 6);
  EXPECT_DOUBLE_EQ(p.highlights[1].range.start, 9);
  EXPECT_DOUBLE_EQ(p.highlights[1].range.end, 10);
  EXPECT_NE(call("paste_annotations", {{"items", {{{"kind", "circle"}}}}, {"at", 6}}).error().find("circle"),
            std::string::npos);
}

TEST_F(LookCommands, CropTakesAllFourOrNoneAndAnswersTheClipState) {
  const char* mixed = "set_crop: provide all of x, y, w, h, or none to reset";
  EXPECT_EQ(call("set_crop", {{"x", 0}, {"w", 0.5}}).error(), mixed);  // before the guard
  engine->fill(core);
  EXPECT_EQ(call("set_crop", {{"x", 0}, {"y", 0}, {"w", 0.5}}).error(), mixed);
  EXPECT_EQ(call("set_crop", json::object()).error(), "#no-recording");
  open();
  call("add_text", {{"text", "a"}, {"x", 0.8}, {"y", 0.6}, {"t", 1}});
  const json state = call("set_crop", {{"x", 0}, {"y", 0}, {"w", 0.5}, {"h", 0.5}}).value();
  EXPECT_EQ(state["duration"], 10.0);
  EXPECT_TRUE(state.contains("frame"));
  EXPECT_EQ(project().texts[0].pos, (mirel_project::Point{0.4, 0.3}));
  EXPECT_TRUE(call("set_crop", {{"x", nullptr}}).value().is_object());  // none: the crop is reset
  EXPECT_FALSE(project().crop);
  EXPECT_EQ(project().texts[0].pos, (mirel_project::Point{0.8, 0.6}));
}

TEST_F(LookCommands, LookArgumentsAsThePageSendsThem) {
  engine->fill(core);
  open();
  const std::pair<const char*, json> calls[] = {
      {"set_background_custom", {{"from", {1.5, -0.2, 0.5}}, {"to", {0, 0, 1}}, {"angle", -90}}},
      {"set_frame_style", {{"padding", 0.5}, {"cornerRadius", -1}, {"shadow", 2}, {"shadowBlur", 0}}},
      {"set_canvas_aspect", {{"aspect", "Portrait"}}},
      {"set_cursor_style", {{"style", json::object()}}},
      {"set_show_keys", {{"on", true}}},
      {"set_motion_blur", {{"on", false}}},
      {"set_spotlight", {{"on", true}}},
      {"set_click_sound", {{"on", true}}},
      {"set_show_clicks", {{"on", true}}},
      {"set_camera_auto_place", {{"on", false}}},
  };
  for (const auto& [name, args] : calls) EXPECT_EQ(call(name, args).text(), "null") << name;
  auto p = project();
  const auto* gradient = std::get_if<mirel_project::Background::Gradient>(&p.frame.background.value);
  ASSERT_TRUE(gradient);
  EXPECT_EQ(gradient->from, (mirel_project::Color{1, 0, 0.5f, 1}));
  EXPECT_DOUBLE_EQ(gradient->angle_deg, 270);
  EXPECT_DOUBLE_EQ(p.frame.padding, 0.2);
  EXPECT_EQ(p.aspect, mirel_project::Aspect::Portrait);
  EXPECT_EQ(p.cursor, mirel_project::CursorStyle{});
  EXPECT_TRUE(p.show_keys && p.spotlight && p.click_sound && p.show_clicks);
  EXPECT_FALSE(p.motion_blur);

  // A Color record and a null `to`: the solid colour.
  EXPECT_EQ(call("set_background_custom",
                 {{"from", {{"r", 0.2}, {"g", 0.3}, {"b", 0.4}, {"a", 0.3}}}, {"to", nullptr}, {"angle", 10}})
                .text(),
            "null");
  EXPECT_EQ(project().frame.background,
            (mirel_project::Background{mirel_project::Background::Solid{{0.2f, 0.3f, 0.4f, 1}}}));
  EXPECT_EQ(call("set_cursor_style", {{"style", nullptr}}).text(), "null");
  EXPECT_FALSE(project().cursor);
  EXPECT_EQ(call("set_camera_overlay", {{"overlay", {{"size", 1}}}}).error(), "this take has no camera");
  EXPECT_EQ(call("set_background_preset", {{"name", "nope"}}).error(), "unknown background preset");
  EXPECT_EQ(call("set_audio_track", {{"kind", "system"}, {"gain", 10}, {"muted", false}}).error(),
            "no such audio track");
  EXPECT_NE(call("set_canvas_aspect", {{"aspect", "Wide"}}).error().find("invalid args `aspect`"), std::string::npos);
  EXPECT_NE(call("set_show_keys", {{"on", 1}}).error().find("expected a boolean"), std::string::npos);
}

// Missing keys take their defaults, the size is held to its range; steps in a row are undone as one.
TEST_F(LookCommands, CaptionStyleFillsDefaultsAndClampsTheSize) {
  engine->fill(core);
  open();
  EXPECT_EQ(call("set_caption_style", {{"style", {{"position", "top"}, {"size", 0.5}}}}).text(), "null");
  auto style = project().caption_style;
  EXPECT_EQ(style.position, mirel_project::CaptionPosition::top);
  EXPECT_FLOAT_EQ(style.size, 0.09f);
  EXPECT_EQ(style.visible, mirel_project::CaptionStyle{}.visible);
  EXPECT_EQ(style.show_translation, mirel_project::CaptionStyle{}.show_translation);

  EXPECT_EQ(call("set_caption_style", {{"style", {{"size", 0.0}, {"visible", false}}}}).text(), "null");
  style = project().caption_style;
  EXPECT_EQ(style.position, mirel_project::CaptionPosition::bottom);
  EXPECT_FLOAT_EQ(style.size, 0.025f);
  EXPECT_FALSE(style.visible);

  EXPECT_NE(call("set_caption_style", {{"style", {{"position", "middle"}}}}).error().find("invalid args `style`"),
            std::string::npos);
  EXPECT_NE(call("set_caption_style", {}).error().find("missing required key style"), std::string::npos);
  EXPECT_FALSE(project().caption_style.visible) << "a refused style changes nothing";
  EXPECT_EQ(call("undo", {}).text(), "true");
  EXPECT_EQ(project().caption_style, mirel_project::CaptionStyle{}) << "two style steps in a row merge into one";
}

TEST_F(LookCommands, AudioTrackAnswersWavBytesFromTheJobPool) {
  EXPECT_EQ(call("audio_track", {{"kind", "mic"}}).error(), "engine-starting");
  engine->fill(core);
  EXPECT_EQ(call("audio_track", {{"kind", "mic"}}).error(), "#no-recording");
  EXPECT_NE(call("audio_track", {{"kind", "camera"}}).error().find("invalid args `kind`"), std::string::npos);
  mirel_testing::TempDir dir;
  mirel_audio::PcmTrack track{std::vector<int16_t>(16000, 1000), 16000, 1};
  const auto bytes = mirel_audio::wav_bytes(track);
  std::ofstream(dir / "system.wav", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  core->take_dir.set(dir.path());
  EXPECT_EQ(call("audio_track", {{"kind", "system"}}).bytes(), bytes);
}

}  // namespace
}  // namespace tarno_lib::commands
