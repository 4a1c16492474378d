// The compositor's 1920x1080 frame: a plain, a typical, a zooming and a heavy scene (8 blur masks, motion blur,
// a spotlight, 20 boxes, a long stroke, the camera bubble, a blurred backdrop), each feature's share
// of the heavy frame (the heavy frame's time less the time without that feature), and what masks
// cost against the area they cover. Every render shows a wholly new screen (two pictures in turn),
// as a moving recording does, so nothing is left out as unchanged.
//
//   bench_render [renders=15]
//   bench_render --frames DIR   (writes each scene's frame of the first screen as DIR/NAME.rgba, to compare)
//
// The llvmpipe thread count is read from LP_NUM_THREADS when the device is made. Times are the
// median and the least of the renders, after three unmeasured ones that build the pipelines. Last,
// the cost of building one frame's scene from a dense project.
#include <mirel_render/compositor.h>
#include <mirel_render/scene_builder.h>
#include <mirel_zoom/camera_path.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/process_usage.h"

namespace {

using namespace mirel_render;

constexpr uint32_t kWidth = 1920;
constexpr uint32_t kHeight = 1080;

// A screen-like picture: bands of colour with a fine texture, different for each `seed`.
std::vector<uint8_t> screen(uint32_t w, uint32_t h, uint32_t seed) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
      const uint32_t v = ((x + seed * 7) * 2654435761u ^ (y + seed) * 40503u) >> 24;
      p[0] = static_cast<uint8_t>(v);
      p[1] = static_cast<uint8_t>((y / 24 + seed) * 37);
      p[2] = static_cast<uint8_t>((x / 32) * 11 + seed);
      p[3] = 255;
    }
  }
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

Backdrop gradient() {
  Backdrop b;
  b.from = {0.1F, 0.2F, 0.5F, 1};
  b.to = {0.6F, 0.2F, 0.4F, 1};
  b.direction = {0.7071F, 0.7071F};
  return b;
}

// Eight blur masks of `side` x `side` / 0.6 pixels each, spread over the frame.
std::vector<SceneMask> masks(double scale) {
  std::vector<SceneMask> out;
  for (int i = 0; i < 8; ++i) out.push_back({{100.0 + 200 * i, 200, 180 * scale, 300 * scale}, 2});
  return out;
}

struct Heavy {
  Scene scene;
  Backdrop backdrop;
  bool camera = true;
};

// The heavy scene with features left out by name ("masks", "motion blur", ...).
Heavy heavy(const std::string& without = "") {
  Heavy h;
  Scene& s = h.scene;
  s = typical();
  if (without != "motion blur") {
    s.motion_blur = true;
    s.prev_src_min = {0.18, 0.2};
    s.prev_src_size = {0.6, 0.6};
  }
  if (without != "masks") s.masks = masks(1.0);
  if (without != "spotlight") {
    s.spotlight_on = true;
    s.spotlight_center = {900, 500};
    s.spotlight_radius = 250;
    s.spotlight_dim = 0.72F;
  }
  if (without != "boxes")
    for (int i = 0; i < 20; ++i) s.shapes.push_back({{1, 0, 0, 0.5F}, {50.0 * i, 700, 40, 40}, 2, false, true});
  if (without != "stroke") {
    SceneStroke stroke{{}, 6, {1, 1, 0, 1}};
    for (int i = 0; i < 2000; ++i) stroke.points.push_back({100 + i * 0.8, 900 + 30 * std::sin(i * 0.05)});
    s.strokes.push_back(stroke);
  }
  h.camera = without != "camera bubble";
  if (h.camera) s.camera_bubble = CameraBubble{{1500, 700, 300, 300}, 150, 0, true};
  if (without == "blurred backdrop") {
    h.backdrop = gradient();
  } else {
    h.backdrop.blur = true;
    h.backdrop.blur_radius = 0.02F;
  }
  return h;
}

struct Timing {
  double median_ms = 0;
  double least_ms = 0;
  double cpu_ms = 0;  // processor time a render, all threads
};

class Bench {
 public:
  explicit Bench(int renders) : m_renders(renders) {
    setenv("EGL_PLATFORM", "surfaceless", 1);
    auto created = Compositor::create();
    if (!created) {
      std::fprintf(stderr, "no compositor: %s\n", created.error().c_str());
      std::exit(1);
    }
    m_compositor = std::move(*created);
    m_screens = {screen(kWidth, kHeight, 1), screen(kWidth, kHeight, 2)};
    m_camera = {screen(640, 480, 3), 640, 480};
  }

  // One render of the first screen, written as packed RGBA.
  bool write(const std::string& file, const Scene& scene, const Backdrop& backdrop, bool camera) {
    auto out = m_compositor->render_frame({m_screens[0], kWidth, kHeight}, {kWidth, kHeight}, scene, backdrop,
                                          camera ? &m_camera : nullptr);
    if (!out) return false;
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (f == nullptr) return false;
    const bool written = std::fwrite(out->data(), 1, out->size(), f) == out->size();
    return std::fclose(f) == 0 && written;
  }

  Timing time(const Scene& scene, const Backdrop& backdrop, bool camera) {
    std::vector<double> ms;
    double cpu_start = 0;
    for (int i = 0; i < m_renders + 3; ++i) {
      if (i == 3) cpu_start = self_cpu_seconds();
      const auto& src = m_screens[m_next++ % 2];
      const auto start = std::chrono::steady_clock::now();
      auto out = m_compositor->render_frame({src, kWidth, kHeight}, {kWidth, kHeight}, scene, backdrop,
                                            camera ? &m_camera : nullptr);
      const double elapsed =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      if (!out) {
        std::fprintf(stderr, "render failed: %s\n", out.error().c_str());
        std::exit(1);
      }
      if (i >= 3) ms.push_back(elapsed);
    }
    const double cpu_ms = (self_cpu_seconds() - cpu_start) * 1000 / m_renders;
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.front(), cpu_ms};
  }

 private:
  int m_renders;
  std::unique_ptr<Compositor> m_compositor;
  std::vector<std::vector<uint8_t>> m_screens;
  CameraImage m_camera;
  size_t m_next = 0;
};

// A project dense with events and annotations, for the cost of building one frame's scene.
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

void row(const char* name, Timing t, const char* note = "") {
  std::printf("  %-34s %8.1f ms  (least %6.1f, cpu %6.1f)  %s\n", name, t.median_ms, t.least_ms, t.cpu_ms, note);
}

}  // namespace

constexpr const char* kFeatures[] = {"masks", "motion blur", "blurred backdrop", "spotlight",
                                     "boxes", "stroke",      "camera bubble"};

// The frames of every scene the timings use, for a look and for comparing two builds.
int write_frames(const std::string& dir) {
  Bench bench(3);
  Scene plain;
  plain.dst_size = {1920, 1080};
  Backdrop black;
  black.from = black.to = {0, 0, 0, 1};
  bool ok = bench.write(dir + "/plain.rgba", plain, black, false) &&
            bench.write(dir + "/typical.rgba", typical(), gradient(), false);
  const Heavy h = heavy();
  ok = ok && bench.write(dir + "/heavy.rgba", h.scene, h.backdrop, h.camera);
  for (const char* feature : kFeatures) {
    const Heavy without = heavy(feature);
    std::string name = std::string("heavy-without-") + feature + ".rgba";
    std::replace(name.begin(), name.end(), ' ', '-');
    ok = ok && bench.write(dir + "/" + name, without.scene, without.backdrop, without.camera);
  }
  if (!ok) std::fprintf(stderr, "could not write the frames to %s\n", dir.c_str());
  return ok ? 0 : 1;
}

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--frames") == 0) return write_frames(argv[2]);
  const int renders = argc > 1 ? std::max(3, std::atoi(argv[1])) : 15;
  const char* threads = std::getenv("LP_NUM_THREADS");
  std::printf("1920x1080 frames, median of %d renders; LP_NUM_THREADS=%s; load %.1f\n", renders,
              threads ? threads : "unset", load_average());
  Bench bench(renders);

  Scene plain;
  plain.dst_size = {1920, 1080};
  Backdrop black;
  black.from = black.to = {0, 0, 0, 1};
  row("plain (the screen alone)", bench.time(plain, black, false));
  const Timing typical_frame = bench.time(typical(), gradient(), false);
  row("typical (zoomed, framed, gradient)", typical_frame);

  // A frame of a zoom in that follows the pointer, with motion blur: the crop grows and moves.
  Scene zooming = typical();
  zooming.src_min = {0.26, 0.18};
  zooming.src_size = {0.637, 0.637};
  zooming.motion_blur = true;
  zooming.prev_src_min = {0.2556, 0.1809};
  zooming.prev_src_size = {0.6382, 0.6382};
  row("zooming in, motion blur", bench.time(zooming, gradient(), false));

  const Heavy h = heavy();
  const Timing heavy_frame = bench.time(h.scene, h.backdrop, h.camera);
  row("heavy", heavy_frame, "(goal <= 100 ms)");
  std::printf("  share of the heavy frame, from its time without each feature:\n");
  for (const char* feature : kFeatures) {
    const Heavy without = heavy(feature);
    const Timing t = bench.time(without.scene, without.backdrop, without.camera);
    std::printf("    %-20s %5.1f %%   (%.1f ms without it)\n", feature,
                100.0 * (heavy_frame.median_ms - t.median_ms) / heavy_frame.median_ms, t.median_ms);
  }

  // The masks' cost over the typical frame, for masks of full, half and quarter size per side.
  std::printf("  8 blur masks on the typical frame, by the area they cover:\n");
  for (const double scale : {1.0, 0.5, 0.25}) {
    Scene s = typical();
    s.masks = masks(scale);
    const Timing t = bench.time(s, gradient(), false);
    const double megapixels = 8 * 180 * scale * 300 * scale / 1e6;
    std::printf("    %4.2f Mpx: %6.1f ms more, %6.1f ms a megapixel\n", megapixels,
                t.median_ms - typical_frame.median_ms, (t.median_ms - typical_frame.median_ms) / megapixels);
  }

  // Building the scene of a frame from a project of a million events and 100 annotations.
  const mirel_project::Project project = dense_project();
  std::vector<mirel_project::ZoomKeyframe> zooms{{10, 500, 2.0, {}, 0.25, mirel_project::ZoomStyle::Smooth}};
  const mirel_zoom::CameraPath path = mirel_zoom::plan_camera_path({}, zooms, 600, 60, {});
  const auto start = std::chrono::steady_clock::now();
  constexpr int kScenes = 2000;
  size_t shapes = 0;
  for (int i = 0; i < kScenes; ++i)
    shapes += build_scene(project, &path, kWidth, kHeight, 100.0 + i / 60.0).shapes.size();
  const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
  std::printf("build_scene of a dense project: %.1f us a frame (%zu shapes)\n", us / kScenes, shapes / kScenes);
  return 0;
}
