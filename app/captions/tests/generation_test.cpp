#include "tarno_lib/captions/generation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <mutex>
#include <random>

#include <nlohmann/json.hpp>

#include "mirel_audio/wav_writer.h"
#include "mirel_captions/model_check.h"
#include "mirel_captions_testing/https_server.h"
#include "mirel_captions_testing/test_model.h"
#include "mirel_desktop/app_handle.h"
#include "mirel_testing/support.h"
#include "tarno_lib/captions/models.h"
#include "tarno_lib/captions/srt_export.h"
#include "tarno_lib/edits/undo_history.h"
#include "tarno_lib/engine/engine_core.h"
#include "tarno_lib/runtime.h"

namespace tarno_lib::captions {
namespace {

namespace fs = std::filesystem;
namespace whisper = mirel_captions::whisper;
using mirel_captions_testing::Answer;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Records the events; everything else a captions run never asks for.
class EventApp final : public mirel_desktop::AppHandle {
 public:
  explicit EventApp(fs::path data) : m_data(std::move(data)) {}
  mirel_desktop::StateRegistry& state() override { return registry; }
  mirel_desktop::Window* window(const std::string&) override { return nullptr; }
  void exit(int) override {}
  void emit(const std::string& event, const nlohmann::ordered_json& payload) override {
    std::lock_guard guard(lock);
    events.push_back(event + " " + payload.dump());
    if (on_event) on_event(payload);
  }
  mirel_platform::Result<fs::path> local_data_dir() override { return m_data; }
  mirel_platform::Status create_tray(mirel_desktop::TraySpec) override { return {}; }
  mirel_platform::Status set_clipboard_files(const std::vector<std::string>&) override { return {}; }
  void run_on_main_thread(std::function<void()> task) override { task(); }
  bool on_ui_thread() const override { return true; }
  mirel_platform::Result<mirel_desktop::Window*> create_window(const mirel_desktop::WindowConfig&) override {
    return mirel_platform::fail_text("no windows here");
  }
  std::optional<mirel_desktop::DisplayInfo> primary_display() override { return std::nullopt; }

  std::vector<std::string> steps() {
    std::lock_guard guard(lock);
    std::vector<std::string> out;
    for (const std::string& e : events) {
      const std::string step = nlohmann::json::parse(e.substr(e.find(' ') + 1))["step"];
      if (out.empty() || out.back() != step) out.push_back(step);
    }
    return out;
  }

  mirel_desktop::StateRegistry registry;
  std::mutex lock;
  std::vector<std::string> events;
  std::function<void(const nlohmann::ordered_json&)> on_event;

 private:
  fs::path m_data;
};

void write_voice(const fs::path& path, double seconds, float level) {
  std::mt19937 rng(5);
  std::normal_distribution<float> noise(0.0f, 1.0f);
  std::vector<int16_t> samples(static_cast<size_t>(seconds * 48000));
  for (size_t i = 0; i < samples.size(); ++i) {
    const double t = i / 48000.0;
    samples[i] = static_cast<int16_t>(level * 32767 * (0.6 * std::sin(2 * M_PI * 170 * t) + 0.2 * noise(rng)));
  }
  auto writer = mirel_audio::WavWriter::create(path, 48000, 1);
  ASSERT_TRUE(writer);
  ASSERT_TRUE(writer->write_samples(samples));
  ASSERT_TRUE(std::move(*writer).finish());
}

class CaptionGeneration : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mirel_captions_testing::write_test_model(m_dir / "tiny.bin", {}));
    auto server = mirel_captions_testing::HttpsServer::start(m_dir.path());
    ASSERT_TRUE(server) << server.error();
    m_server = std::move(*server);
    const std::string model = read_file(m_dir / "tiny.bin");
    m_server->answer("/models/tiny.bin", Answer{200, model});
    whisper::WhisperModel small{"small",
                                "tiny-small.bin",
                                {m_server->base_url() + "/models/tiny.bin"},
                                whisper::file_sha256(m_dir / "tiny.bin").value(),
                                model.size()};
    whisper::WhisperModel base = small;
    base.id = "base";
    base.file = "tiny-base.bin";
    // The voice model is not on the server: runs go on without it.
    whisper::WhisperModel vad{"vad", "vad.bin", {m_server->base_url() + "/models/vad.bin"}, std::string(64, 'a'), 10};
    m_catalogue = std::make_unique<whisper::Catalogue>(std::vector{base, small}, vad);
    m_app.registry.manage(std::make_shared<ModelSource>(
        ModelSource{m_catalogue.get(), mirel_captions::DownloadOptions{m_server->ca_file()}, 2}));

    fs::create_directories(m_dir / "take");
    write_voice(m_dir / "take" / "mic.wav", 4.0, 0.3f);
    write_voice(m_dir / "take" / "system.wav", 4.0, 0.0f);
    core.take_dir.set(m_dir / "take");
    install_take();
  }

  uint64_t install_take() {
    Take take;
    take.project.source.duration = 8.0;
    take.project.audio = {mirel_project::AudioTrack{mirel_project::AudioSource::system},
                          mirel_project::AudioTrack{mirel_project::AudioSource::mic, 0.5}};
    take.project.captions = {mirel_project::Caption{1, "before", {0, 1}, std::nullopt}};
    return core.take.install(std::move(take));
  }

  mirel_project::Project project() {
    auto locked = core.take.lock();
    return locked.take()->project;
  }
  size_t undo_depth() {
    auto locked = core.take.lock();
    return locked.take()->undo ? locked.take()->undo->undo_depth() : 0;
  }

  mirel_testing::TempDir m_dir;
  EventApp m_app{m_dir / "data"};
  std::unique_ptr<mirel_captions_testing::HttpsServer> m_server;
  std::unique_ptr<whisper::Catalogue> m_catalogue;
  EngineCore core{Runtime::create({.task_workers = 0, .job_workers = 0}), PreviewEndpoint{}, nullptr, 1};
};

TEST_F(CaptionGeneration, DownloadsTheModelTranscribesTheMicTrackAndStoresOneUndoStep) {
  EXPECT_EQ(captions_models(m_app).value(), R"([{"id":"base","bytes":)" +
                                                std::to_string(m_catalogue->models()[0].bytes) +
                                                R"(,"ready":false},{"id":"small","bytes":)" +
                                                std::to_string(m_catalogue->models()[0].bytes) + R"(,"ready":false}])");
  auto captions = generate_captions(m_app, core, "auto", std::nullopt, "  ");
  ASSERT_TRUE(captions) << captions.error();
  ASSERT_FALSE(captions->empty());
  EXPECT_EQ(m_app.steps(), (std::vector<std::string>{"download", "listen"}));
  EXPECT_EQ(project().captions, *captions);
  EXPECT_EQ((*captions)[0].id, 1u);
  EXPECT_GE((*captions)[0].range.start, 0.5);  // the mic track's offset
  EXPECT_EQ(undo_depth(), 1u);
  EXPECT_TRUE(fs::exists(m_dir / "data" / "models" / "tiny-small.bin"));
  EXPECT_EQ(nlohmann::json::parse(captions_status(m_app, std::nullopt).value())["model_ready"], true);

  // The model is there now: no second download.
  m_app.events.clear();
  ASSERT_TRUE(generate_captions(m_app, core, std::nullopt, "small", std::nullopt));
  EXPECT_EQ(m_app.steps(), std::vector<std::string>{"listen"});
  EXPECT_EQ(m_server->requests("/models/tiny.bin"), 1);
  EXPECT_EQ(undo_depth(), 2u);
}

TEST_F(CaptionGeneration, CancelDuringRecognitionLeavesTheCaptions) {
  m_app.on_event = [&](const nlohmann::ordered_json& payload) {
    if (payload["step"] == "listen") core.captions_cancel->store(true);
  };
  EXPECT_EQ(generate_captions(m_app, core, std::nullopt, std::nullopt, std::nullopt).error(), "#job-cancelled");
  EXPECT_EQ(project().captions.at(0).text, "before");
  EXPECT_EQ(undo_depth(), 0u);
}

TEST_F(CaptionGeneration, CancelDuringTheDownloadAnswersCancelled) {
  m_app.on_event = [&](const nlohmann::ordered_json&) { core.captions_cancel->store(true); };
  EXPECT_EQ(generate_captions(m_app, core, std::nullopt, "base", std::nullopt).error(), "cancelled");
  EXPECT_FALSE(fs::exists(m_dir / "data" / "models" / "tiny-base.bin"));
}

TEST_F(CaptionGeneration, CaptionsGoOnlyIntoTheTakeTheRunStartedOn) {
  uint64_t replaced = 0;
  m_app.on_event = [&](const nlohmann::ordered_json& payload) {
    if (payload["step"] == "listen" && replaced == 0) replaced = install_take();
  };
  EXPECT_EQ(generate_captions(m_app, core, std::nullopt, std::nullopt, std::nullopt).error(), "#no-recording");
  EXPECT_EQ(project().captions.at(0).text, "before");
  EXPECT_EQ(undo_depth(), 0u);
}

TEST_F(CaptionGeneration, RefusesWithoutTakeTracksOrServer) {
  {
    auto locked = core.take.lock();
    locked.take()->project.audio.clear();
  }
  EXPECT_EQ(generate_captions(m_app, core, std::nullopt, std::nullopt, std::nullopt).error(),
            "#captions-no-audio-track");
  core.take.install(std::nullopt);
  EXPECT_EQ(generate_captions(m_app, core, std::nullopt, std::nullopt, std::nullopt).error(), "#no-recording");
  install_take();
  m_server->answer("/models/tiny.bin", Answer{500, "down"});
  EXPECT_EQ(generate_captions(m_app, core, std::nullopt, std::nullopt, std::nullopt).error(),
            "#captions-model-offline");
  EXPECT_TRUE(m_app.steps().empty());
}

TEST(CaptionTrack, PrefersTheFirstMicTrack) {
  using mirel_project::AudioSource;
  using mirel_project::AudioTrack;
  EXPECT_EQ(caption_track({AudioTrack{AudioSource::system}, AudioTrack{AudioSource::mic, 2.0}})->offset, 2.0);
  EXPECT_EQ(caption_track({AudioTrack{AudioSource::system, 1.0}})->offset, 1.0);
  EXPECT_FALSE(caption_track({}));
}

TEST(SrtExport, MapsCaptionsOntoTheOutputTimelineAndReadsBackAsSubtitles) {
  mirel_testing::TempDir dir;
  EngineCore core{Runtime::create({.task_workers = 0, .job_workers = 0}), PreviewEndpoint{}, nullptr, 1};
  EXPECT_EQ(export_srt(core, dir / "none.srt").error(), "#no-recording");
  Take take;
  take.project.source.duration = 60;
  take.project.trim = mirel_project::Trim{10, 50};
  take.project.cuts = {mirel_project::Trim{20, 25}};
  take.project.caption_style.show_translation = true;
  take.project.captions = {
      {1, " Hello ", {12, 14}, " Hola "},           {2, "inside the cut", {21, 24}, std::nullopt},
      {3, "before the trim", {2, 5}, std::nullopt}, {4, "   ", {30, 31}, std::nullopt},
      {5, "Neighbour", {12.01, 13}, "own"},         {6, "After", {26, 27.5}, std::nullopt},
  };
  core.take.install(std::move(take));
  ASSERT_TRUE(export_srt(core, dir / "out.srt"));
  EXPECT_EQ(read_file(dir / "out.srt"),
            "1\n00:00:02,000 --> 00:00:04,000\nHello\nHola\n\n"
            "2\n00:00:02,010 --> 00:00:03,000\nNeighbour\nown\n\n"
            "3\n00:00:11,000 --> 00:00:12,500\nAfter\n\n");
  // An outside reader takes it as a subtitle stream with three cues.
  const std::string command =
      "ffprobe -v error -count_packets -show_entries stream=codec_name,nb_read_packets -of csv=p=0 '" +
      (dir / "out.srt").string() + "' > '" + (dir / "probe.txt").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(read_file(dir / "probe.txt"), "subrip,3\n");

  EXPECT_TRUE(export_srt(core, dir / "missing" / "x.srt").error().starts_with("couldn't save the captions: "));
  {
    auto locked = core.take.lock();
    locked.take()->project.captions.resize(4);
    locked.take()->project.captions.erase(locked.take()->project.captions.begin());
  }
  EXPECT_EQ(export_srt(core, dir / "empty.srt").error(), "#captions-none-in-range");
}

}  // namespace
}  // namespace tarno_lib::captions
