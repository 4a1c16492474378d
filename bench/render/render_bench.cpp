// render_frame at 1920x1080 for a typical and a heavy scene, and build_scene. The llvmpipe thread
// count is read from LP_NUM_THREADS when the device is made, so run once per count:
//   LP_NUM_THREADS=2 bench_render; LP_NUM_THREADS=8 bench_render
#include <benchmark/benchmark.h>
#include <mirel_render/compositor.h>
#include <mirel_render/scene_builder.h>
#include <mirel_zoom/camera_path.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

using namespace mirel_render;

mirel_render::Compositor* compositor() {
  static std::unique_ptr<Compositor> instance = [] {
    setenv("EGL_PLATFORM", "surfaceless", 1);
    auto created = Compositor::create();
    return created ? std::move(*created) : nullptr;
  }();
  return instance.get();
}

std::vector<uint8_t> screen(uint32_t w, uint32_t h) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>((i * 2654435761u) >> 24);
  return px;
}

Scene typical() {
  Scene s;
  s.dst_min = {54, 54};
  s.dst_size = {1812, 972};
  s.corner_radius = 20;
  s.src_min = {0.2, 0.2};
  s.src_size = {0.6, 0.6};
  s.shadow_on = true;
  s.shadow_offset = {0, 10};
  s.shadow_blur = 30;
  s.shadow_strength = 0.6F;
  s.shadow_color = {0, 0, 0, 1};
  s.cursor_visible = true;
  s.cursor_pos = {900, 500};
  s.cursor_height = 40;
  s.click_rings.push_back({{1, 1, 1, 0.5F}, {880, 480, 40, 40}, 3, false, true});
  return s;
}

Scene heavy() {
  Scene s = typical();
  s.motion_blur = true;
  s.prev_src_min = {0.18, 0.2};
  s.prev_src_size = {0.6, 0.6};
  for (int i = 0; i < 8; ++i) s.masks.push_back({{100.0 + 200 * i, 200, 180, 300}, 2});
  s.spotlight_on = true;
  s.spotlight_center = {900, 500};
  s.spotlight_radius = 250;
  s.spotlight_dim = 0.72F;
  for (int i = 0; i < 20; ++i) s.shapes.push_back({{1, 0, 0, 0.5F}, {50.0 * i, 700, 40, 40}, 2, false, true});
  SceneStroke stroke{{}, 6, {1, 1, 0, 1}};
  for (int i = 0; i < 2000; ++i) stroke.points.push_back({100 + i * 0.8, 900 + 30 * std::sin(i * 0.05)});
  s.strokes.push_back(stroke);
  s.camera_bubble = CameraBubble{{1500, 700, 300, 300}, 150, 0, true};
  return s;
}

void render(benchmark::State& state, const Scene& scene, const Backdrop& backdrop) {
  Compositor* c = compositor();
  if (c == nullptr) {
    state.SkipWithError("no GPU adapter");
    return;
  }
  const auto src = screen(1920, 1080);
  CameraImage camera{screen(640, 480), 640, 480};
  for (auto _ : state) {
    auto out = c->render_frame(src, 1920, 1080, 1920, 1080, scene, backdrop, &camera);
    if (!out) {
      state.SkipWithError(out.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(out->data());
  }
  const char* threads = std::getenv("LP_NUM_THREADS");
  state.SetLabel(std::string("LP_NUM_THREADS=") + (threads ? threads : "unset"));
}

// The screen alone, unframed, on a solid backdrop: the floor of a frame's cost.
void BM_RenderPlain(benchmark::State& state) {
  Scene s;
  s.dst_size = {1920, 1080};
  Backdrop b;
  b.from = b.to = {0, 0, 0, 1};
  render(state, s, b);
}
BENCHMARK(BM_RenderPlain)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderTypical(benchmark::State& state) {
  Backdrop b;
  b.from = {0.1F, 0.2F, 0.5F, 1};
  b.to = {0.6F, 0.2F, 0.4F, 1};
  b.direction = {0.7071F, 0.7071F};
  render(state, typical(), b);
}
BENCHMARK(BM_RenderTypical)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderHeavy(benchmark::State& state) {
  Backdrop b;
  b.blur = true;
  b.blur_radius = 0.02F;
  render(state, heavy(), b);
}
BENCHMARK(BM_RenderHeavy)->Unit(benchmark::kMillisecond)->UseRealTime();

mirel_project::Project dense_project() {
  using namespace mirel_project;
  Project p;
  p.source.width = 1920;
  p.source.height = 1080;
  p.cursor = CursorStyle{};
  p.spotlight = true;
  p.show_clicks = true;
  p.show_keys = true;
  for (int i = 0; i < 1'000'000; ++i) {
    const double t = i * 0.0006;
    const Point pos{0.5 + 0.3 * std::sin(t), 0.5};
    if (i % 50 == 0)
      p.events.push_back({InputEvent::Click{t, pos}});
    else
      p.events.push_back({InputEvent::Move{t, pos}});
  }
  const TimeRange always{0, 1000, 0.5, 0.5};
  const Color white{1, 1, 1, 1};
  for (int i = 0; i < 50; ++i) {
    TextAnnotation text;
    text.text = "Annotation";
    text.font_size = 0.05F;
    text.color = white;
    text.background = true;
    text.range = always;
    p.texts.push_back(text);
    HighlightBox box;
    box.color = white;
    box.thickness = 0.004F;
    box.range = always;
    p.highlights.push_back(box);
  }
  StrokeAnnotation stroke;
  stroke.color = white;
  stroke.thickness = 0.005F;
  stroke.range = always;
  for (int i = 0; i < 5000; ++i) stroke.points.push_back({i / 5000.0, 0.5});
  p.strokes.push_back(stroke);
  for (int i = 0; i < 2000; ++i) p.key_taps.push_back({i * 0.3, "K"});
  return p;
}

void BM_BuildScene(benchmark::State& state) {
  static const mirel_project::Project project = dense_project();
  std::vector<mirel_project::ZoomKeyframe> zooms{{10, 500, 2.0, {}, 0.25, mirel_project::ZoomStyle::Smooth}};
  static const mirel_zoom::CameraPath path = mirel_zoom::plan_camera_path({}, zooms, 600, 60, {});
  double t = 100.0;
  for (auto _ : state) {
    Scene s = build_scene(project, &path, 1920, 1080, t);
    benchmark::DoNotOptimize(s.shapes.data());
    t += 1.0 / 60;
  }
}
BENCHMARK(BM_BuildScene)->Unit(benchmark::kMicrosecond);

}  // namespace
