// The look of a take reaching the output picture: edits made through the engine, one output frame
// drawn by the real compositor over the engine, compared with a stored picture.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "mirel_encode/png.h"
#include "mirel_testing/support.h"
#include "mirel_zoom/edit.h"
#include "tarno_lib/edits/annotation_ops.h"
#include "tarno_lib/edits/look_ops.h"
#include "tarno_lib/engine/testing/test_engine.h"
#include "tarno_lib/export/engine_exports.h"
#include "test_take.h"

namespace tarno_lib::exports {
namespace {

using mirel_project::Project;
using tarno_lib::testing::StoredFrame;

constexpr uint32_t kWidth = 480;
constexpr uint32_t kHeight = 270;

// A dark screen with a lighter grid, a red window on the right and a green one on the left.
void paint_screen(std::vector<uint8_t>& bgra, uint32_t width, uint32_t height) {
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t r = 40, g = 42, b = 52;
      if (x % 40 == 0 || y % 40 == 0) r = g = b = 110;
      if (x >= 300 && x < 420 && y >= 50 && y < 130) r = 220, g = 40, b = 40;
      if (x >= 80 && x < 200 && y >= 150 && y < 230) r = 40, g = 200, b = 80;
      uint8_t* px = &bgra[(size_t{y} * width + x) * 4];
      px[0] = b, px[1] = g, px[2] = r, px[3] = 255;
    }
  }
}

// A 96 x 64 picture: a blue to yellow ramp across, darker towards the bottom.
void write_backdrop_picture(const std::filesystem::path& file) {
  mirel_encode::RgbaFrame picture{std::vector<uint8_t>(96 * 64 * 4), 96, 64};
  for (uint32_t y = 0; y < 64; ++y) {
    for (uint32_t x = 0; x < 96; ++x) {
      uint8_t* px = &picture.pixels[(size_t{y} * 96 + x) * 4];
      const double shade = 1.0 - y / 128.0;
      px[0] = static_cast<uint8_t>((40 + 2 * x) * shade);
      px[1] = static_cast<uint8_t>((60 + 1.5 * x) * shade);
      px[2] = static_cast<uint8_t>((200 - 2 * x) * shade);
      px[3] = 255;
    }
  }
  const auto png = mirel_encode::encode_png(picture);
  ASSERT_TRUE(png);
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
}

// Compares with the stored picture; MIREL_UPDATE_GOLDENS=1 stores the new one instead. The frame is
// also written into the build folder for a look.
void expect_golden(const std::string& name, const RgbaFrame& frame) {
  const std::filesystem::path golden = std::string(TARNO_TEST_DATA_DIR) + "/tests/golden/" + name + ".png";
  const std::filesystem::path actual = std::string(TARNO_BINARY_DIR) + "/render-" + name + ".png";
  const auto png = mirel_encode::encode_png(frame);
  ASSERT_TRUE(png);
  for (const auto& file : {actual, golden}) {
    if (file == golden && std::getenv("MIREL_UPDATE_GOLDENS") == nullptr) break;
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
  }
  const auto expected = mirel_encode::decode_png(golden);
  ASSERT_TRUE(expected) << golden;
  ASSERT_EQ(expected->width, frame.width);
  ASSERT_EQ(expected->height, frame.height);
  // Software rasterisers differ in the last bits and at anti-aliased edges, never in what is drawn.
  size_t off = 0;
  for (size_t i = 0; i < frame.pixels.size(); ++i)
    if (std::abs(int(frame.pixels[i]) - int(expected->pixels[i])) > 6) ++off;
  EXPECT_LE(off, frame.pixels.size() / 500) << off << " channels differ, see " << actual;
}

TEST(LookPicture, BackdropFrameCropAspectTextAndMaskThroughTheEngine) {
  TARNO_REQUIRE_COMPOSITOR();
  mirel_testing::TempDir dir;
  EngineDeps deps;
  deps.create_compositor = [] {
    setenv("EGL_PLATFORM", "surfaceless", 1);
    return mirel_render::Compositor::create();
  };
  deps.counter_frequency = [] { return tarno_lib::testing::kTicksPerSecond; };
  auto core = engine_new(Runtime::create({.task_workers = 0, .job_workers = 0}), deps);
  ASSERT_TRUE(core);
  ASSERT_TRUE((*core)->compositor);
  EngineCore& engine = **core;

  Take take;
  take.start_tick = 3 * tarno_lib::testing::kTicksPerSecond;
  take.frames = tarno_lib::testing::make_store(dir / "frames", kWidth, kHeight, take.start_tick,
                                               {StoredFrame{0.0, paint_screen}, StoredFrame{1.0, paint_screen}});
  ASSERT_TRUE(take.frames);
  take.project = tarno_lib::testing::plain_project(kWidth, kHeight, 2);
  take.camera_path = mirel_zoom::edit::plan_project_camera_path(take.project);
  engine.take.install(std::move(take));

  write_backdrop_picture(dir / "backdrop.png");
  ASSERT_TRUE(edits::set_background_image(engine, (dir / "backdrop.png").string()));
  ASSERT_TRUE(edits::set_frame_preset(engine, "studio"));
  // The right three quarters of the screen, on a square canvas.
  ASSERT_TRUE(edits::set_crop(engine, mirel_project::CropRect{0.25, 0, 0.75, 1}));
  ASSERT_TRUE(edits::set_canvas_aspect(engine, mirel_project::Aspect::Square));
  const auto text = edits::add_text(engine, "Look", 0.5, 0.8, 0);
  ASSERT_TRUE(text);
  ASSERT_TRUE(edits::update_text(engine, *text, {.font_size = 0.14f, .font = "Anton"}));
  // A pixelating mask over the grid and the red window's left edge.
  const auto mask = edits::add_box(engine, edits::BoxLook::Mask, {0.3, 0.1, 0.3, 0.3}, 0);
  ASSERT_TRUE(mask);
  ASSERT_TRUE(edits::set_mask_style(engine, *mask, "pixelate"));

  EngineRenderHost host(engine);
  auto context = prepare_render(host, 30, CheckOrder::FramesFirst, CancelTest::None);
  ASSERT_TRUE(context) << context.error();
  EXPECT_EQ(context->size, (ComposedSize{270, 270}));
  // Half a second in, past the text's fade-in.
  auto frame = export_frame_at(*context, 15);
  ASSERT_TRUE(frame) << frame.error();
  expect_golden("look-through-the-engine", *frame);
}

}  // namespace
}  // namespace tarno_lib::exports
