#include "tarno_lib/edits/look_ops.h"

#include <gtest/gtest.h>
#include <mirel_testing/support.h>

#include <cmath>
#include <cstdio>
#include <fstream>

#include "mirel_audio/wav.h"
#include "mirel_project/presets.h"
#include "tarno_lib/edits/annotation_ops.h"
#include "tarno_lib/edits/edit_frame.h"
#include "tarno_lib/engine/testing/test_engine.h"

namespace tarno_lib::edits {
namespace {

using mirel_project::AudioSource;
using mirel_project::Project;

Project ten_second_take() {
  Project p;
  p.source = {"/takes/t/frames", 1920, 1080, 30.0, 10.0};
  p.frame.background.value = mirel_project::Background::Solid{{0, 0, 0, 1}};
  p.audio = {{.kind = AudioSource::mic}, {.kind = AudioSource::system}};
  return p;
}

struct LookOps : ::testing::Test {
  std::shared_ptr<EngineCore> core = testing::test_engine();

  void open(Project p = ten_second_take()) { testing::open_take(*core, std::move(p)); }
  Project project() {
    return *read_project(*core, [](const Project& p) { return p; });
  }
  size_t steps() {
    auto locked = core->take.lock();
    return locked.take()->undo ? locked.take()->undo->undo_depth() : 0;
  }
};

TEST_F(LookOps, WithoutATakeOnlyTheEarlyChecksAnswerTheirOwnTexts) {
  EXPECT_EQ(add_text(*core, "t", 0, 0, 0).error(), "#no-recording");
  EXPECT_EQ(reorder_annotation(*core, 1, "front").error(), "#no-recording");
  EXPECT_EQ(list_annotations(*core).error(), "#no-recording");
  EXPECT_EQ(set_crop(*core, std::nullopt).error(), "#no-recording");
  EXPECT_EQ(set_display_switch(*core, DisplaySwitch::show_keys, true).error(), "#no-recording");
  EXPECT_EQ(set_background_preset(*core, "teal").error(), "#no-recording");
  // These checks come before the take is looked at.
  EXPECT_EQ(add_stroke(*core, {}, {}, 0.01f, 0).error(), "a stroke needs at least one point");
  EXPECT_EQ(update_stroke(*core, 1, {}).error(), "a stroke needs at least one point");
  EXPECT_EQ(set_background_preset(*core, "nope").error(), "unknown background preset");
  EXPECT_EQ(set_background_image(*core, "/no/such/picture.png").error(),
            "Can't open the picture: No such file or directory (os error 2)");
  EXPECT_TRUE(paste_annotations(*core, {}, 1)->empty());
}

TEST_F(LookOps, LabelsJoinRunsOnOneThingAndEmptyLabelsNever) {
  open();
  const uint32_t text = *add_text(*core, "t", 0.5, 0.5, 1);
  const uint32_t box = *add_box(*core, BoxLook::Box, {0.1, 0.1, 0.2, 0.2}, 1);
  ASSERT_EQ(steps(), 2u);
  struct Run {
    std::function<mirel_platform::Status()> edit;
    size_t new_steps;  // for two calls in a row
    const char* what;
  };
  const Run runs[] = {
      {[&] { return set_annotation_opacity(*core, text, 0.5); }, 1, "opacity"},
      {[&] { return set_annotation_color(*core, box, 1, 0, 0); }, 1, "colour"},
      {[&] { return update_text(*core, text, {.x = 0.2}); }, 1, "text move"},
      {[&] { return update_text(*core, text, {.bold = false}); }, 2, "bold"},
      {[&] {
         return update_box(*core, box, {0.2, 0.2, 0.2, 0.2});
       },
       1, "box drag"},
      {[&] { return set_frame_style(*core, 0.05, 0.01, 0.3, 0.03); }, 1, "frame sliders"},
      {[&] { return set_cursor_style(*core, mirel_project::CursorStyle{}); }, 1, "cursor"},
      {[&] { return set_display_switch(*core, DisplaySwitch::show_clicks, true); }, 2, "switch"},
      {[&] { return set_audio_cleanup(*core, AudioSource::mic, true, false); }, 2, "clean-up"},
      {[&] { return set_canvas_aspect(*core, mirel_project::Aspect::Original); }, 1, "same aspect"},
  };
  for (const Run& r : runs) {
    const size_t before = steps();
    ASSERT_TRUE(r.edit()) << r.what;
    ASSERT_TRUE(r.edit()) << r.what;
    EXPECT_EQ(steps() - before, r.new_steps) << r.what;
  }
  // Gain of the microphone, then of the system track: one step.
  const size_t before = steps();
  ASSERT_TRUE(set_audio_track(*core, AudioSource::mic, 2, false));
  ASSERT_TRUE(set_audio_track(*core, AudioSource::system, 0.5, true));
  EXPECT_EQ(steps(), before + 1);
  ASSERT_TRUE(undo(*core));
  EXPECT_FLOAT_EQ(project().audio[0].gain, 1.0f);
  EXPECT_FLOAT_EQ(project().audio[1].gain, 1.0f);
}

TEST_F(LookOps, RefusedEditsLeaveNoStepAndChangeNothing) {
  Project p = ten_second_take();
  p.audio = {{.kind = AudioSource::mic}};
  open(p);
  const uint32_t box = *add_box(*core, BoxLook::Box, {}, 1);
  ASSERT_TRUE(add_text(*core, "t", 0.5, 0.5, 1));
  const Project before = project();
  const size_t depth = steps();
  EXPECT_EQ(update_box(*core, 42, {}).error(), "no such box");
  EXPECT_EQ(set_mask_style(*core, box, "blur").error(), "not a mask");
  EXPECT_EQ(set_annotation_style(*core, 2, 0.01, {}).error(), "no such arrow, highlight or stroke");
  EXPECT_EQ(duplicate_annotation(*core, 9).error(), "no such annotation");
  EXPECT_EQ(reorder_annotation(*core, 9, "front").error(), "no such annotation");
  EXPECT_EQ(reorder_annotation(*core, box, "up").error(), "bad reorder dir: up");
  EXPECT_TRUE(reorder_annotation(*core, box, "front"));  // the only box: nothing moves
  EXPECT_EQ(set_camera_overlay(*core, {}).error(), "this take has no camera");
  EXPECT_EQ(set_audio_track(*core, AudioSource::system, 1, false).error(), "no such audio track");
  EXPECT_EQ(set_background_preset(*core, "Teal").error(), "unknown background preset");
  EXPECT_EQ(steps(), depth);
  EXPECT_EQ(project(), before);
  // Without a camera the auto-place switch is still a step that changes nothing.
  ASSERT_TRUE(set_display_switch(*core, DisplaySwitch::camera_auto_place, false));
  EXPECT_EQ(steps(), depth + 1);
  EXPECT_EQ(project(), before);
}

TEST_F(LookOps, ReorderDeletesAndSwitchesUndoAsSteps) {
  open();
  for (int i = 0; i < 3; ++i) add_text(*core, "t", 0, 0, 0);
  const auto order = [&] {
    std::vector<uint32_t> ids;
    for (const auto& t : project().texts) ids.push_back(t.id);
    return ids;
  };
  const size_t depth = steps();
  ASSERT_TRUE(reorder_annotation(*core, 3, "back"));
  ASSERT_TRUE(reorder_annotation(*core, 1, "forward"));
  EXPECT_EQ(order(), (std::vector<uint32_t>{3, 2, 1}));
  EXPECT_EQ(steps(), depth + 2);
  ASSERT_TRUE(undo(*core));
  EXPECT_EQ(order(), (std::vector<uint32_t>{3, 1, 2}));

  // Deletes of one gesture share a tag and undo at once; without one each is a step.
  for (uint32_t id : {1u, 2u, 3u}) ASSERT_TRUE(delete_annotation(*core, id, "lasso"));
  EXPECT_TRUE(project().texts.empty());
  ASSERT_TRUE(undo(*core));
  EXPECT_EQ(project().texts.size(), 3u);
  for (uint32_t id : {1u, 2u, 3u}) ASSERT_TRUE(delete_annotation(*core, id, std::nullopt));
  ASSERT_TRUE(undo(*core));
  EXPECT_EQ(project().texts.size(), 1u);

  ASSERT_TRUE(set_display_switch(*core, DisplaySwitch::show_keys, true));
  ASSERT_TRUE(set_display_switch(*core, DisplaySwitch::show_keys, true));
  ASSERT_TRUE(undo(*core));
  EXPECT_TRUE(project().show_keys);
  ASSERT_TRUE(undo(*core));
  EXPECT_FALSE(project().show_keys);
}

TEST_F(LookOps, CanvasEditsMoveAnnotationsButNotZoomsOrTheCameraPath) {
  Project p = ten_second_take();
  p.zooms.push_back({.start = 1, .end = 3, .amount = 2});
  open(p);
  {
    auto locked = core->take.lock();
    locked.take()->camera_path = mirel_zoom::CameraPath{};
    locked.take()->camera_path->rate = 123;
  }
  const uint32_t id = *add_text(*core, "t", 0.8, 0.5, 0);
  ASSERT_TRUE(set_canvas_aspect(*core, mirel_project::Aspect::Square));
  EXPECT_DOUBLE_EQ(project().texts[0].pos.x, 0.45);
  ASSERT_TRUE(set_crop(*core, mirel_project::CropRect{0, 0, 0.5, 0.5}));
  ASSERT_TRUE(set_crop(*core, mirel_project::CropRect{0, 0, 0.5, 1}));  // one "crop" step
  EXPECT_EQ(project().zooms, p.zooms);
  {
    auto locked = core->take.lock();
    EXPECT_EQ(locked.take()->camera_path->rate, 123);
  }
  ASSERT_TRUE(undo(*core));
  EXPECT_FALSE(project().crop);
  EXPECT_DOUBLE_EQ(project().texts[id - 1].pos.x, 0.45);
}

TEST_F(LookOps, BackdropsThroughTheEngine) {
  open();
  ASSERT_TRUE(set_frame_preset(*core, "studio"));
  EXPECT_DOUBLE_EQ(project().frame.padding, 0.075);
  ASSERT_TRUE(set_background_preset(*core, "ocean"));
  EXPECT_EQ(project().frame.background, mirel_project::background_for_preset("ocean"));
  mirel_testing::TempDir dir;
  { std::ofstream(dir / "notes.txt") << "not a picture"; }
  const size_t depth = steps();
  EXPECT_EQ(set_background_image(*core, (dir / "notes.txt").string()).error(),
            "That file isn't a picture Mirel can read.");
  EXPECT_EQ(steps(), depth);
  ASSERT_TRUE(set_background_custom(*core, {0.1f, 0.2f, 0.3f, 0.5f}, std::nullopt, 0));
  EXPECT_EQ(project().frame.background,
            (mirel_project::Background{mirel_project::Background::Solid{{0.1f, 0.2f, 0.3f, 1}}}));
}

// A WAV file's rate, channels and frame count as python's wave module reads them.
std::string python_wave_reads(const std::filesystem::path& file) {
  const std::string command =
      "python3 -c \"import wave,sys; w=wave.open(sys.argv[1]); print(w.getframerate(), "
      "w.getnchannels(), w.getsampwidth(), w.getnframes())\" '" +
      file.string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "no python";
  char line[128] = {};
  const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
  pclose(pipe);
  return read ? std::string(line) : "nothing read";
}

TEST_F(LookOps, AudioTrackAnswersAPlayableWavOfTheRecording) {
  mirel_testing::TempDir dir;
  mirel_audio::PcmTrack recorded;
  recorded.sample_rate = 44100;
  recorded.channels = 2;
  for (int i = 0; i < 44100 / 2; ++i) {
    const auto v = static_cast<int16_t>(8000 * std::sin(i * 0.05));
    recorded.samples.insert(recorded.samples.end(), {v, static_cast<int16_t>(-v)});
  }
  {
    const auto bytes = mirel_audio::wav_bytes(recorded);
    std::ofstream(dir / "mic.wav", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  EXPECT_EQ(audio_track(*core, AudioSource::mic).error(), "#no-recording");  // no take folder yet
  core->take_dir.set(dir.path());

  // No take open: the recording with the default settings.
  auto plain = audio_track(*core, AudioSource::mic);
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(*mirel_audio::parse_wav(*plain).value().samples.data(), recorded.samples[0]);

  // Muted at gain 0, the track is still answered audible and unchanged.
  Project p = ten_second_take();
  p.audio = {{.kind = AudioSource::mic, .offset = 3, .gain = 0, .muted = true}};
  open(p);
  auto muted = audio_track(*core, AudioSource::mic);
  ASSERT_TRUE(muted) << muted.error();
  EXPECT_EQ(*muted, *plain);
  EXPECT_EQ(mirel_audio::parse_wav(*muted)->samples, recorded.samples);
  std::ofstream(dir / "answer.wav", std::ios::binary)
      .write(reinterpret_cast<const char*>(muted->data()), static_cast<std::streamsize>(muted->size()));
  EXPECT_EQ(python_wave_reads(dir / "answer.wav"), "44100 2 2 22050\n");

  // With denoise on, the cleaned copy (48 kHz mono) is answered and cached beside the recording.
  ASSERT_TRUE(set_audio_cleanup(*core, AudioSource::mic, true, false));
  auto cleaned = audio_track(*core, AudioSource::mic);
  ASSERT_TRUE(cleaned) << cleaned.error();
  const auto track = *mirel_audio::parse_wav(*cleaned);
  EXPECT_EQ(track.sample_rate, 48000u);
  EXPECT_EQ(track.channels, 1);
  EXPECT_NEAR(static_cast<double>(track.frames()) / 48000, 0.5, 0.02);
  EXPECT_NE(*cleaned, *plain);

  // A kind without a recording answers the loader's text.
  auto system = audio_track(*core, AudioSource::system);
  ASSERT_FALSE(system);
  EXPECT_EQ(system.error(), "audio file: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace tarno_lib::edits
