// Every number a command reads, at any depth of its arguments, set to NaN or an infinity: the call is
// refused for that argument, the take gains no undo step, and its project still saves and loads.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "command_fixture.h"
#include "mirel_project/project_file.h"
#include "tarno_lib/edits/undo_history.h"
#include "tarno_lib/engine/testing/test_engine.h"
#include "tarno_lib/managed_state.h"

namespace tarno_lib::commands {
namespace {

using nlohmann::json;

// The JSON pointers of every number inside `value`.
void number_paths(const json& value, const json::json_pointer& at, std::vector<json::json_pointer>& out) {
  if (value.is_number()) {
    out.push_back(at);
  } else if (value.is_array()) {
    for (size_t i = 0; i < value.size(); ++i) number_paths(value[i], at / i, out);
  } else if (value.is_object()) {
    for (const auto& [key, item] : value.items()) number_paths(item, at / key, out);
  }
}

class FiniteNumbers : public ::testing::Test, public testing::CommandApp {
 protected:
  void SetUp() override {
    app.state().manage(std::make_shared<BorderState>());
    engine->fill(core);
    mirel_project::Project p;
    p.source = {"/takes/t/frames", 1920, 1080, 30.0, 10.0};
    p.audio = {mirel_project::AudioTrack{mirel_project::AudioSource::mic}};
    p.camera = mirel_project::CameraOverlay{};
    tarno_lib::testing::open_take(*core, std::move(p));
    // One of each thing the edits below name: annotations 1 to 4, caption 1, cut, speed region and zoom 0.
    const std::pair<const char*, json> made[] = {
        {"add_text", {{"text", "a"}, {"x", 0.2}, {"y", 0.2}, {"t", 1}}},
        {"add_arrow", {{"fx", 0.1}, {"fy", 0.1}, {"tx", 0.3}, {"ty", 0.3}, {"t", 1}}},
        {"add_box", {{"x", 0.1}, {"y", 0.1}, {"w", 0.2}, {"h", 0.2}, {"t", 1}}},
        {"add_stroke",
         {{"points", {{0.1, 0.1}, {0.2, 0.2}}}, {"color", {0.1, 0.2, 0.3, 1}}, {"thickness", 0.01}, {"t", 1}}},
        {"add_caption", {{"t", 2}, {"text", "hello"}}},
        {"add_cut", {{"start", 6}, {"end", 7}}},
        {"add_speed", {{"start", 8}, {"end", 9}, {"factor", 2}}},
        {"add_zoom", {{"t", 3}}},
    };
    for (const auto& [name, args] : made)
      ASSERT_FALSE(call(name, args).is_error()) << name << ": " << call(name, args).error();
  }
  size_t undo_depth() {
    auto locked = core->take.lock();
    return locked.take()->undo ? locked.take()->undo->undo_depth() : 0;
  }
  std::string saved_project() {
    auto locked = core->take.lock();
    return mirel_project::save_project(locked.take()->project);
  }
  std::shared_ptr<EngineCore> core = tarno_lib::testing::test_engine();
};

TEST_F(FiniteNumbers, EveryNumericArgumentRefusesNanAndInfinity) {
  const std::pair<const char*, json> calls[] = {
      {"add_text", {{"text", "b"}, {"x", 0.5}, {"y", 0.5}, {"t", 2}}},
      {"add_arrow", {{"fx", 0.1}, {"fy", 0.2}, {"tx", 0.3}, {"ty", 0.4}, {"t", 2}}},
      {"add_box", {{"x", 0.1}, {"y", 0.1}, {"w", 0.2}, {"h", 0.2}, {"t", 2}}},
      {"add_highlighter", {{"x", 0}, {"y", 0.5}, {"w", 1}, {"h", 0.1}, {"t", 2}}},
      {"add_mask", {{"x", 0.5}, {"y", 0.5}, {"w", 0.1}, {"h", 0.1}, {"t", 2}}},
      {"add_stroke",
       {{"points", {{0.1, 0.1}, {0.4, 0.5}}},
        {"color", {{"r", 0.1}, {"g", 0.2}, {"b", 0.3}, {"a", 1}}},
        {"thickness", 0.01},
        {"t", 2}}},
      {"update_text", {{"id", 1}, {"x", 0.3}, {"y", 0.3}, {"fontSize", 0.06}}},
      {"update_box", {{"id", 3}, {"x", 0.2}, {"y", 0.2}, {"w", 0.3}, {"h", 0.3}}},
      {"update_arrow", {{"id", 2}, {"fx", 0.2}, {"fy", 0.2}, {"tx", 0.5}, {"ty", 0.5}}},
      {"update_stroke", {{"id", 4}, {"points", {{0.2, 0.2}, {0.3, 0.4}}}}},
      {"update_annotation_range", {{"id", 1}, {"start", 1}, {"end", 3}}},
      {"set_annotation_color", {{"id", 1}, {"r", 0.5}, {"g", 0.5}, {"b", 0.5}}},
      {"set_annotation_style", {{"id", 2}, {"thickness", 0.02}}},
      {"set_annotation_opacity", {{"id", 3}, {"a", 0.5}}},
      {"set_annotation_fades", {{"id", 1}, {"fadeIn", 0.1}, {"fadeOut", 0.3}}},
      {"paste_annotations",
       {{"items",
         {{{"kind", "text"},
           {"id", 9},
           {"text", "c"},
           {"pos", {0.4, 0.4}},
           {"font_size", 0.05},
           {"color", {{"r", 1}, {"g", 1}, {"b", 1}, {"a", 1}}},
           {"bold", false},
           {"italic", false},
           {"background", false},
           {"font", ""},
           {"range", {{"start", 1}, {"end", 2}, {"fade_in", 0.2}, {"fade_out", 0.2}}}},
          {{"kind", "stroke"},
           {"id", 10},
           {"points", {{0.1, 0.1}, {0.2, 0.3}}},
           {"color", {{"r", 1}, {"g", 0}, {"b", 0}, {"a", 1}}},
           {"thickness", 0.01},
           {"range", {{"start", 1}, {"end", 2}, {"fade_in", 0.2}, {"fade_out", 0.2}}}}}},
        {"at", 4}}},
      {"add_caption", {{"t", 5}, {"text", "again"}}},
      {"set_caption_range", {{"id", 1}, {"start", 2}, {"end", 3}}},
      {"set_caption_style", {{"style", {{"visible", true}, {"size", 0.05}, {"position", "top"}}}}},
      {"set_background_custom",
       {{"from", {0.1, 0.2, 0.3}}, {"to", {{"r", 0.4}, {"g", 0.5}, {"b", 0.6}, {"a", 1}}}, {"angle", 45}}},
      {"set_frame_style", {{"padding", 0.05}, {"cornerRadius", 0.02}, {"shadow", 0.5}, {"shadowBlur", 0.03}}},
      {"set_cursor_style", {{"style", {{"size", 2}, {"smoothing", 0.1}, {"hide_idle", true}}}}},
      {"set_camera_overlay", {{"overlay", {{"size", 0.3}, {"offset", 0.1}}}}},
      {"set_audio_track", {{"kind", "mic"}, {"gain", 1.5}, {"muted", false}}},
      {"add_cut", {{"start", 1}, {"end", 1.5}}},
      {"update_cut", {{"index", 0}, {"start", 6.5}, {"end", 7.5}}},
      {"set_trim", {{"start", 0.5}, {"end", 9.5}}},
      {"add_speed", {{"start", 3}, {"end", 4}, {"factor", 1.5}}},
      {"update_speed", {{"index", 0}, {"start", 8}, {"end", 9.5}, {"factor", 3}}},
      {"auto_speed", {{"factor", 2}}},
      {"set_crop", {{"x", 0.1}, {"y", 0.1}, {"w", 0.5}, {"h", 0.5}}},
      {"add_zoom", {{"t", 5}}},
      {"add_zoom_aimed", {{"t", 6}, {"x", 0.5}, {"y", 0.5}, {"amount", 2}}},
      {"update_zoom", {{"index", 0}, {"start", 3}, {"end", 4}, {"amount", 2}}},
      {"set_zoom_focus", {{"index", 0}, {"x", 0.4}, {"y", 0.6}}},
      {"plan_zoom_auto", {{"amount", 2}}},
      // Settings and requests outside the take.
      {"set_zoom_amount", {{"amount", 2}}},
      {"seek", {{"t", 1}}},
      {"enter_overlay", {{"windowHwnd", 5}}},
  };
  const double bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity()};
  const double zoom_amount = core->zoom_amount.get();
  for (const auto& [name, args] : calls) {
    std::vector<json::json_pointer> paths;
    number_paths(args, json::json_pointer(), paths);
    ASSERT_FALSE(paths.empty()) << name;
    for (const json::json_pointer& path : paths) {
      for (double value : bad) {
        json broken = args;
        broken[path] = value;
        const size_t depth = undo_depth();
        const auto got = call(name, broken);
        const std::string key = path.to_string().substr(1, path.to_string().find('/', 1) - 1);
        EXPECT_TRUE(got.error().starts_with("invalid args `" + key + "` for command `" + name + "`: "))
            << name << " " << path.to_string() << " = " << value << ": " << got.error();
        EXPECT_EQ(undo_depth(), depth) << name << " " << path.to_string();
      }
    }
    auto loaded = mirel_project::load_project(saved_project());
    ASSERT_TRUE(loaded) << "after " << name << ": " << loaded.error();
  }
  EXPECT_EQ(core->zoom_amount.get(), zoom_amount);

  // The table holds edits that work: each one given its finite numbers makes its change.
  for (const auto& [name, args] : calls) {
    if (std::string_view(name) == "seek" || std::string_view(name) == "enter_overlay") continue;
    const auto got = call(name, args);
    EXPECT_FALSE(got.is_error()) << name << ": " << got.error();
  }
  EXPECT_TRUE(mirel_project::load_project(saved_project()));
}

}  // namespace
}  // namespace tarno_lib::commands
