// The compact views answered to the editor page and the enumerated argument readers.

#include <gtest/gtest.h>

#include <cmath>

#include <nlohmann/json.hpp>

#include "mirel_project/editor_views.h"
#include "project_fixture.h"

namespace mirel_project {
namespace {

using nlohmann::json;

TEST(ClipStateView, FullProject) {
  const std::string text = write_clip_state(clip_state_of(testing::full_project()));
  EXPECT_EQ(text,
            R"({"duration":3600.25,"trim":{"start":0.5,"end":3500.0},)"
            R"("speed_regions":[{"start":10.0,"end":14.0,"factor":2.0},{"start":20.0,"end":25.0,"factor":0.0}],)"
            R"("cuts":[{"start":30.0,"end":31.5},{"start":40.0,"end":42.0}],)"
            R"("zooms":[{"start":2.0,"end":6.5,"amount":1.8,"mode":"Auto","edge_snap_ratio":0.25,"style":"Smooth"},)"
            R"({"start":8.0,"end":12.0,"amount":2.5,"mode":{"Manual":{"pos":[0.3,0.6]}},"edge_snap_ratio":0.25,)"
            R"("style":"Snappy"},)"
            R"({"start":13.0,"end":14.0,"amount":1.2,"mode":"Auto","edge_snap_ratio":0.0,"style":"Slow"}],)"
            R"("show_clicks":true,"click_sound":true,"show_keys":true,"crop":{"x":0.1,"y":0.1,"w":0.5,"h":0.5},)"
            R"("frame_preset":"subtle",)"
            R"("background_preset":"slate",)"
            R"("frame":{"padding":0.05,"corner_radius":0.02,"shadow":0.6,"shadow_blur":0.03,"bg_kind":"gradient",)"
            R"("bg_from":[0.2,0.24,0.3],"bg_to":[0.07,0.09,0.12],"bg_angle":45.0,"bg_image":null,"bg_blur":0.0},)"
            R"("audio":[{"kind":"mic","offset":0.0,"gain":1.0,"muted":false,"denoise":true,"level":false},)"
            R"({"kind":"system","offset":-0.25,"gain":0.8,"muted":true,"denoise":true,"level":true}],)"
            R"("cursor":{"size":2.0,"smoothing":0.1,"hide_idle":true},"pointer_captured":false,)"
            R"("camera":{"visible":false,"corner":"top-left","size":0.3,"shape":"wide","mirror":false,)"
            R"("offset":0.12,"auto_place":false},"motion_blur":false,)"
            R"("captions":[{"id":1,"text":"first line","range":{"start":0.0,"end":2.0,"fade_in":0.1,"fade_out":0.1},)"
            R"("translation":null},{"id":2,"text":"second","range":{"start":2.0,"end":4.0,"fade_in":0.1,)"
            R"("fade_out":0.1},"translation":"zweite"}],)"
            R"("caption_style":{"visible":false,"size":0.05,"position":"top","show_translation":true},)"
            R"("source_width":2560,"source_height":1440})");
  EXPECT_TRUE(json::accept(text));
}

TEST(ClipStateView, EmptyTakeAndBackdropKinds) {
  Project p;
  p.frame.background = Background{Background::Image{"/pics/a.png"}};
  p.source.duration = std::nan("");
  const json view = json::parse(write_clip_state(clip_state_of(p)));
  EXPECT_TRUE(view["duration"].is_null());
  EXPECT_TRUE(view["trim"].is_null() && view["camera"].is_null() && view["cursor"].is_null() && view["crop"].is_null());
  EXPECT_EQ(view["cuts"], json::array());
  EXPECT_EQ(view["frame_preset"], "none");
  EXPECT_EQ(view["background_preset"], "");
  EXPECT_EQ(view["frame"]["bg_kind"], "image");
  EXPECT_EQ(view["frame"]["bg_image"], "/pics/a.png");
  EXPECT_EQ(view["frame"]["bg_angle"], 45.0);
  EXPECT_EQ(write_clip_state(clip_state_of(p)).find("\"bg_from\":[0.08,0.08,0.09]") != std::string::npos, true);

  p.frame.background = Background{Background::Blur{0.045}};
  const json blur = json::parse(write_clip_state(clip_state_of(p)));
  EXPECT_EQ(blur["frame"]["bg_blur"], 0.045);
  EXPECT_EQ(blur["background_preset"], "blur");
}

TEST(ClipStateView, FramePresetThresholds) {
  EXPECT_STREQ(frame_preset_name(0.0), "none");
  EXPECT_STREQ(frame_preset_name(-0.1), "none");
  EXPECT_STREQ(frame_preset_name(0.059), "subtle");
  EXPECT_STREQ(frame_preset_name(0.06), "studio");
}

TEST(ListViews, CompactForms) {
  EXPECT_EQ(write_cut_list({}), "[]");
  EXPECT_EQ(write_cut_list({{1, 2}}), R"([{"start":1.0,"end":2.0}])");
  EXPECT_EQ(write_speed_list({{1, 2, 0.5}}), R"([{"start":1.0,"end":2.0,"factor":0.5}])");
  EXPECT_EQ(write_color_view({0.08f, 1, 0, 0.5f}), R"({"r":0.08,"g":1.0,"b":0.0,"a":0.5})");
  EXPECT_EQ(write_time_range_view({0, std::nan(""), 0.2, 0.2}),
            R"({"start":0.0,"end":null,"fade_in":0.2,"fade_out":0.2})");
  EXPECT_EQ(write_audio_track_list({AudioTrack{}}),
            R"([{"kind":"mic","offset":0.0,"gain":1.0,"muted":false,"denoise":false,"level":false}])");
}

TEST(ArgumentReaders, NamesAndTexts) {
  EXPECT_EQ(read_aspect_arg("Square"), Aspect::Square);
  EXPECT_EQ(read_aspect_arg(json::parse(R"({"Square": null})")), Aspect::Square);
  EXPECT_EQ(read_aspect_arg("square").error(),
            "unknown variant `square`, expected one of `Original`, `Widescreen`, `Vertical`, `Square`, `Portrait`");
  EXPECT_EQ(read_camera_shape_arg("square"), CameraShape::square);
  EXPECT_EQ(read_camera_corner_arg("bottom-left"), CameraCorner::bottom_left);
  EXPECT_EQ(read_caption_position_arg("left").error(), "unknown variant `left`, expected `bottom` or `top`");
  EXPECT_EQ(read_caption_position_arg(json::parse(R"({"top": 1})")).error(),
            "invalid type: integer `1`, expected unit");
}

}  // namespace
}  // namespace mirel_project
