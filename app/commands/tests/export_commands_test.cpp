#include <gtest/gtest.h>
#include <mirel_testing/support.h>

#include "../../ai/tests/mock_chat_server.h"
#include "../../export/tests/media_probe.h"
#include "../../export/tests/png_url.h"
#include "../../export/tests/test_take.h"
#include "command_fixture.h"
#include "mirel_encode_testing/gif_reader.h"
#include "mirel_preview/latest_frame_slot.h"
#include "mirel_preview/preview_frame.h"
#include "mirel_preview/server.h"
#include "tarno_lib/camera/take_camera.h"
#include "tarno_lib/edits/look_ops.h"
#include "tarno_lib/edits/zoom_ops.h"
#include "tarno_lib/engine/engine_core.h"
#include "tarno_lib/prefs/prefs.h"

namespace tarno_lib::commands {
namespace {

using nlohmann::json;
using tarno_lib::testing::kTicksPerSecond;

// The engine with its own compositor and preview server, and a take of 2 s: a red frame at 0 s and
// a blue one at 1 s, 64 x 36, with a text annotation over all of it.
class ExportCommands : public ::testing::Test, public testing::CommandApp {
 protected:
  void SetUp() override {
    setenv("EGL_PLATFORM", "surfaceless", 1);
    auto compositor = mirel_render::Compositor::create();
    if (!compositor) GTEST_SKIP() << "no usable GPU adapter: " << compositor.error();
    auto server = mirel_preview::PreviewServer::start();
    ASSERT_TRUE(server) << server.error();
    PreviewEndpoint preview{server->port(), server->token(), std::make_shared<mirel_preview::PreviewServer>(*server)};
    core = std::make_shared<EngineCore>(runtime, preview, std::move(*compositor), kTicksPerSecond);
    engine->fill(core);

    Take take;
    take.project = tarno_lib::testing::plain_project(64, 36, 2);
    mirel_project::TextAnnotation text;
    text.text = "Step one";
    text.pos = {0.1, 0.2};
    text.font_size = 0.4F;
    text.color = {1, 1, 1, 1};
    text.range = {0, 2, 0, 0};
    take.project.texts.push_back(text);
    take.camera_path = mirel_zoom::CameraPath{};
    take.start_tick = 7 * kTicksPerSecond;
    take.frames = tarno_lib::testing::make_store(
        dir / "take", 64, 36, take.start_tick,
        {{0, tarno_lib::testing::solid_bgra(255, 0, 0)}, {1, tarno_lib::testing::solid_bgra(0, 0, 255)}});
    ASSERT_TRUE(take.frames);
    core->take.install(std::move(take));
    core->take_dir.set(dir / "take");
  }

  std::vector<json> progress() const {
    std::vector<json> out;
    for (const auto& [event, payload] : app.emitted)
      if (event == "export-progress") out.push_back(json::parse(payload.dump()));
    return out;
  }

  mirel_testing::TempDir dir;
  std::shared_ptr<EngineCore> core;
};

TEST_F(ExportCommands, ExportMp4WritesTheFileAndReportsProgress) {
  const auto out = dir / "demo.mp4";
  auto got = call("export_mp4", {{"path", out.string()}, {"fps", 10}, {"quality", 80}});
  ASSERT_FALSE(got.is_error()) << got.error();
  const json answer = got.value();
  EXPECT_EQ(got.text(), fmt::format(R"({{"codec":"h264","bytes":{},"audio":false}})", std::filesystem::file_size(out)));
  EXPECT_GT(answer["bytes"].get<uint64_t>(), 0u);
  // 2 s at 10 fps: (1, 21) ... (21, 21).
  const auto events = progress();
  ASSERT_EQ(events.size(), 21u);
  EXPECT_EQ(events.front().dump(), R"({"done":1,"total":21})");
  EXPECT_EQ(events.back().dump(), R"({"done":21,"total":21})");
  const auto probed = tarno_lib::testing::probe(out);
  const auto* video = tarno_lib::testing::stream_of(probed, "video");
  ASSERT_NE(video, nullptr);
  EXPECT_EQ((*video)["nb_read_frames"], "20");
}

TEST_F(ExportCommands, ArgumentsAreReadAndCheckedBeforeTheEngine) {
  const std::string path = (dir / "x.mp4").string();
  for (const char* command : {"export_mp4", "export_gif", "estimate_gif"}) {
    for (const int fps : {0, 241}) {
      EXPECT_EQ(call(command, {{"path", path}, {"fps", fps}, {"quality", 80}}).error(),
                fmt::format("invalid args `fps` for command `{}`: invalid value: integer `{}`, expected 1 to 240",
                            command, fps));
    }
  }
  EXPECT_TRUE(call("export_mp4", {{"path", path}, {"fps", 30}, {"quality", 256}})
                  .error()
                  .starts_with("invalid args `quality` for command `export_mp4`"));
  EXPECT_TRUE(call("export_mp4", {{"fps", 30}, {"quality", 80}}).error().starts_with("invalid args `path`"));
  EXPECT_TRUE(call("seek", json::object()).error().starts_with("invalid args `t` for command `seek`"));
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(ExportCommands, AnEarlierCancelDoesNotStopTheNextExport) {
  EXPECT_EQ(call("cancel_export", json::object()).text(), "null");
  EXPECT_TRUE(core->export_cancel);
  auto got = call("export_mp4", {{"path", (dir / "y.mp4").string()}, {"fps", 8}, {"quality", 40}});
  EXPECT_FALSE(got.is_error()) << got.error();
}

TEST_F(ExportCommands, SeekPublishesTheFrameWithoutAnnotations) {
  auto page = core->preview.server->slot().subscribe();
  // 1.5 s is past the last stored frame: the last (blue) one shows.
  EXPECT_EQ(call("seek", {{"t", 1.5}}).text(), "null");
  ASSERT_EQ(page.poll(), mirel_preview::FrameSubscription::Change::changed);
  auto message = page.take_newest();
  ASSERT_TRUE(message);
  const auto view = mirel_preview::read_preview_frame(*message);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->width, 64u);
  EXPECT_EQ(view->height, 36u);
  EXPECT_EQ(view->time_ns, 1'500'000'000u);
  // Blue inside the frame's softened edge: the annotation's text is not drawn.
  for (size_t y = 2; y < 34; ++y) {
    for (size_t x = 2; x < 62; ++x) {
      const size_t at = (y * 64 + x) * 4;
      ASSERT_EQ(view->pixels[at], 0) << x << "," << y;
      ASSERT_EQ(view->pixels[at + 2], 255) << x << "," << y;
    }
  }

  EXPECT_EQ(call("seek", {{"t", -2}}).text(), "null");
  auto first = page.take_newest();
  const auto earlier = mirel_preview::read_preview_frame(*first);
  ASSERT_TRUE(earlier);
  EXPECT_EQ(earlier->time_ns, 0u);
  EXPECT_EQ(earlier->pixels[(18 * 64 + 32) * 4], 255);

  core->take.install(std::nullopt);
  EXPECT_EQ(call("seek", {{"t", 1}}).error(), "#no-recording");
}

// The first seek of a look prepares its frames with the camera moving, once it has answered: a
// playback's first moving frames then build nothing, and neither does the next seek.
TEST_F(ExportCommands, TheFirstSeekOfALookPreparesItsMovingFrames) {
  ASSERT_TRUE(edits::set_frame_preset(*core, "studio"));
  ASSERT_TRUE(edits::add_zoom(*core, 0.2, mirel_project::ZoomMode{mirel_project::ZoomMode::Manual{{0.3, 0.3}}}, 2.0));
  EXPECT_EQ(call("seek", {{"t", 0.0}}).text(), "null");
  const uint64_t built = core->compositor->counters().pipelines;
  for (double t = 0.2; t < 1.2; t += 1.0 / 30) ASSERT_EQ(call("seek", {{"t", t}}).text(), "null") << t;
  EXPECT_EQ(core->compositor->counters().pipelines, built) << "a moving frame built what the first seek had not";
}

// A playback's seeks go on by a step: once a seek has answered, the stored frame of the next step is
// sent to the GPU, and the seek that shows it sends nothing more and shows it.
TEST_F(ExportCommands, APlaybacksNextScreenIsOnTheGpuBeforeItsSeek) {
  auto page = core->preview.server->slot().subscribe();
  ASSERT_EQ(call("seek", {{"t", 0.9}}).text(), "null");
  ASSERT_EQ(call("seek", {{"t", 0.95}}).text(), "null");
  const uint64_t sends = core->compositor->counters().source_sends;
  ASSERT_EQ(call("seek", {{"t", 1.0}}).text(), "null");
  EXPECT_EQ(core->compositor->counters().source_sends, sends) << "the seek sent its screen itself";
  page.poll();
  const auto message = page.take_newest();
  ASSERT_TRUE(message);
  const auto view = mirel_preview::read_preview_frame(*message);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->time_ns, 1'000'000'000u);
  const uint8_t* middle = &view->pixels[(18 * 64 + 32) * 4];
  EXPECT_LT(middle[0], 20);  // the blue frame at 1 s, as RGBA
  EXPECT_GT(middle[2], 200);
}

// Seeks read the take's events from a copy shared between them: the pointer is drawn where the
// events put it, the take keeps its own, and a take whose events were replaced is drawn from those.
TEST_F(ExportCommands, SeekDrawsThePointerWhereTheTakesEventsPutIt) {
  using mirel_project::InputEvent;
  const auto move_to = [](double x) { return std::vector<InputEvent>{InputEvent{InputEvent::Move{0.0, {x, 0.5}}}}; };
  Take take;
  take.project = tarno_lib::testing::plain_project(320, 180, 2);
  take.project.cursor = mirel_project::CursorStyle{3.0F, 0.0F, false};
  take.project.events = move_to(0.25);
  take.camera_path = mirel_zoom::CameraPath{};
  take.start_tick = 7 * kTicksPerSecond;
  take.frames = tarno_lib::testing::make_store(dir / "pointer", 320, 180, take.start_tick,
                                               {{0, tarno_lib::testing::solid_bgra(0, 0, 255)}});
  ASSERT_TRUE(take.frames);
  core->take.install(std::move(take));
  auto page = core->preview.server->slot().subscribe();
  // Which halves of the picture hold anything but the blue screen.
  const auto drawn_halves = [&] {
    EXPECT_EQ(call("seek", {{"t", 1.0}}).text(), "null");
    EXPECT_EQ(page.poll(), mirel_preview::FrameSubscription::Change::changed);
    const auto message = page.take_newest();
    const auto view = mirel_preview::read_preview_frame(*message);
    std::pair<bool, bool> halves{false, false};
    for (size_t y = 4; y < 176; ++y)
      for (size_t x = 4; x < 316; ++x) {
        const uint8_t* px = &view->pixels[(y * 320 + x) * 4];
        if (px[0] > 40 || px[1] > 40 || px[2] < 200) (x < 160 ? halves.first : halves.second) = true;
      }
    return halves;
  };
  EXPECT_EQ(drawn_halves(), (std::pair{true, false}));
  EXPECT_EQ(drawn_halves(), (std::pair{true, false}));
  {
    auto locked = core->take.lock();
    EXPECT_EQ(locked.take()->project.events, move_to(0.25));
    locked.take()->project.events = move_to(0.75);
  }
  EXPECT_EQ(drawn_halves(), (std::pair{false, true}));
}

TEST_F(ExportCommands, ExportGifWritesTheFileAndReportsProgress) {
  const auto out = dir / "demo.gif";
  auto got = call("export_gif", {{"path", out.string()}, {"fps", 10}, {"width", 32}, {"quality", 80}});
  ASSERT_FALSE(got.is_error()) << got.error();
  EXPECT_EQ(got.text(), "null");
  // 20 frames, all of them palette samples: (1, 40) ... (40, 40).
  const auto events = progress();
  ASSERT_EQ(events.size(), 40u);
  EXPECT_EQ(events.back().dump(), R"({"done":40,"total":40})");
  const auto gif = mirel_encode::testing::read_gif(mirel_testing::read_file(out));
  EXPECT_EQ(gif.error, "");
  EXPECT_EQ((std::pair{gif.width, gif.height}), (std::pair<uint16_t, uint16_t>{32, 18}));
  ASSERT_EQ(gif.images.size(), 2u);  // red until the blue frame is nearer
  EXPECT_TRUE(call("export_gif", {{"path", out.string()}, {"fps", 10}, {"quality", 300}})
                  .error()
                  .starts_with("invalid args `quality` for command `export_gif`"));
}

TEST_F(ExportCommands, EstimateGifAnswersANumberThatCancelDoesNotStop) {
  EXPECT_EQ(call("cancel_export", json::object()).text(), "null");
  mirel_testing::ScopedEnv cache("XDG_CACHE_HOME", (dir / "cache").string());
  auto got = call("estimate_gif", {{"fps", 10}, {"quality", 80}});
  ASSERT_FALSE(got.is_error()) << got.error();
  EXPECT_GT(got.value().get<uint64_t>(), 800u);  // at least a header, a table and a frame
  EXPECT_TRUE(core->export_cancel);
}

TEST_F(ExportCommands, ThumbnailsAnswerDataUrlsOfTheStoredFrames) {
  auto got = call("thumbnails", {{"count", 2}, {"width", 32}});
  ASSERT_FALSE(got.is_error()) << got.error();
  const json urls = got.value();
  ASSERT_EQ(urls.size(), 2u);
  // At 0.5 s and 1.5 s: the red frame, then the blue one, as stored (no backdrop, no text).
  const auto red = tarno_lib::testing::decode_png_url(urls[0].get<std::string>());
  const auto blue = tarno_lib::testing::decode_png_url(urls[1].get<std::string>());
  EXPECT_EQ(tarno_lib::testing::pixel(red, 0, 0), (std::array<uint8_t, 4>{255, 0, 0, 255}));
  EXPECT_EQ(tarno_lib::testing::pixel(blue, 16, 9), (std::array<uint8_t, 4>{0, 0, 255, 255}));
  EXPECT_TRUE(call("thumbnails", {{"count", 2}}).error().starts_with("invalid args `width` for command `thumbnails`"));
}

// The tutorial through the command, the real compositor and a chat-completions server on loopback.
// With TARNO_TUTORIAL_KEEP set the folder is copied there (the page test opens it in a browser).
TEST_F(ExportCommands, ExportTutorialWritesOpaqueFiguresOfTheComposedTakeAndBothPages) {
  mirel_testing::ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").string());
  mirel_testing::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir / "no-bus").string());
  auto& prefs = prefs::application_prefs();
  ASSERT_TRUE(prefs.path() && prefs.path()->string().starts_with(dir.path().string()))
      << "the preferences were opened before this test";
  EXPECT_EQ(call("export_tutorial", {{"dir", (dir / "t").string()}, {"title", "x"}}).error(), "#ai-not-configured");

  std::string prompt;
  ai::testing::MockChatServer server([&](const ai::testing::Request& r) {
    prompt = json::parse(r.body)["messages"][1]["content"];
    return ai::testing::chat_reply(
        "# Demo\n\n1. Open the **menu** ![step 1](frames/step-01.png)\n2. Pick `Save` <now>\n"
        "![step 2](frames/step-02.png)\n![step 3](frames/step-03.png)\n"
        "![tracker](https://example.invalid/t.png)\n\n- [x] saved\n");
  });
  prefs.set_pref("ai-base-url", server.base_url() + "/v1/");
  prefs.set_pref("ai-model", "local");
  {
    auto locked = core->take.lock();
    auto& captions = locked.take()->project.captions;
    const std::tuple<uint32_t, const char*, double, double> lines[] = {
        {1, "open the menu", 0.1, 0.5}, {2, "pick save", 0.5, 1.0}, {3, "done", 1.2, 1.8}};
    for (const auto& [id, text, start, end] : lines) {
      mirel_project::Caption c;
      c.id = id;
      c.text = text;
      c.range.start = start;
      c.range.end = end;
      captions.push_back(c);
    }
  }
  const auto out = dir / "tutorial";
  auto got = call("export_tutorial", {{"dir", out.string()}, {"title", "Demo: First steps"}, {"targetLang", "auto"}});
  ASSERT_FALSE(got.is_error()) << got.error();
  EXPECT_EQ(got.text(), nlohmann::ordered_json({{"markdown", (out / "Demo-First-steps.md").string()},
                                                {"html", (out / "Demo-First-steps.html").string()},
                                                {"figures", 3}})
                            .dump());
  EXPECT_NE(prompt.find("[1.20-1.80] done\n"), std::string::npos);
  EXPECT_EQ(prompt.find("Write the tutorial in"), std::string::npos);

  // Read back by FFmpeg: 64 x 36, every pixel opaque; the first figure shows the red frame, the
  // last the blue one, with the text annotation drawn over both.
  const std::pair<const char*, bool> figures[] = {{"step-01.png", true}, {"step-03.png", false}};
  for (const auto& [name, red] : figures) {
    const auto file = out / "frames" / name;
    const auto probed = tarno_lib::testing::probe(file);
    const auto* video = tarno_lib::testing::stream_of(probed, "video");
    ASSERT_NE(video, nullptr) << name;
    EXPECT_EQ((*video)["codec_name"], "png");
    EXPECT_EQ((std::pair{(*video)["width"].get<int>(), (*video)["height"].get<int>()}), (std::pair{64, 36}));
    const std::string rgba = tarno_lib::testing::decoded_video(file, "rgba");
    ASSERT_EQ(rgba.size(), 64u * 36 * 4) << name;
    for (size_t i = 3; i < rgba.size(); i += 4) ASSERT_EQ(static_cast<uint8_t>(rgba[i]), 255) << name << " " << i;
    const auto corner = reinterpret_cast<const uint8_t*>(rgba.data());
    EXPECT_EQ(corner[0] > 200, red) << name;
    EXPECT_EQ(corner[2] > 200, !red) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(out / "frames/step-04.png"));
  const std::string html = mirel_testing::read_file(out / "Demo-First-steps.html");
  EXPECT_NE(html.find("<p>1. Open the <strong>menu</strong> <img src=\"frames/step-01.png\" alt=\"step 1\"></p>"),
            std::string::npos);
  EXPECT_NE(html.find("<p>2. Pick <code>Save</code> &lt;now&gt;</p>"), std::string::npos);
  EXPECT_NE(html.find("<p>![tracker](https://example.invalid/t.png)</p>"), std::string::npos);
  EXPECT_EQ(mirel_testing::read_file(out / "Demo-First-steps.md").substr(0, 8), "# Demo\n\n");

  if (const char* keep = std::getenv("TARNO_TUTORIAL_KEEP")) {
    std::filesystem::copy(out, keep,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  }
}

TEST(Mp4Codecs, AnswersTheProbeInKeyOrder) {
  mirel_testing::TempDir cache;
  mirel_testing::ScopedEnv env("XDG_CACHE_HOME", cache.path().string());
  testing::CommandApp app;
  EXPECT_EQ(app.call("mp4_codecs", json::object()).text(), R"({"h264":true,"hevc":true})");
  EXPECT_EQ(app.call("mp4_codecs", json::object()).text(), R"({"h264":true,"hevc":true})");
}

}  // namespace
}  // namespace tarno_lib::commands
