#include "tarno_lib/edits/timeline_ops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "mirel_audio/wav.h"
#include "mirel_testing/support.h"
#include "tarno_lib/edits/edit_frame.h"
#include "tarno_lib/engine/testing/test_engine.h"

namespace tarno_lib::edits {
namespace {

using mirel_project::AudioSource;
using mirel_project::AudioTrack;
using mirel_project::Project;
using mirel_project::Trim;
using Spans = std::vector<std::pair<double, double>>;

// A 60 s track of tone, quiet over `quiet`.
void write_track(const std::filesystem::path& file, const Spans& quiet) {
  mirel_audio::PcmTrack track;
  track.sample_rate = 8000;
  track.channels = 1;
  track.samples.resize(60 * 8000);
  for (size_t i = 0; i < track.samples.size(); ++i) {
    const double t = double(i) / 8000;
    const bool silent = std::any_of(quiet.begin(), quiet.end(), [&](auto s) { return t >= s.first && t < s.second; });
    track.samples[i] = silent ? 0 : int16_t(8000 * std::sin(t * 2 * M_PI * 300));
  }
  const auto bytes = mirel_audio::wav_bytes(track);
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

const Spans kMicQuiet = {{10, 14}, {30, 32}, {45, 45.3}, {50, 51}};
const Spans kSystemQuiet = {{5, 9}, {20, 24}};

class SilencePlan : public ::testing::Test {
 protected:
  void SetUp() override {
    write_track(m_dir / "mic.wav", kMicQuiet);
    write_track(m_dir / "system.wav", kSystemQuiet);
    m_core->take_dir.set(m_dir.path());
  }
  uint64_t open(std::vector<AudioTrack> audio, std::optional<Trim> trim = std::nullopt) {
    Project p;
    p.source = {"/takes/t/frames", 640, 360, 30.0, 60.0};
    p.audio = std::move(audio);
    p.trim = trim;
    return testing::open_take(*m_core, std::move(p));
  }
  static void expect_cuts(const CutList& cuts, const Spans& expected, const std::string& what) {
    ASSERT_EQ(cuts.size(), expected.size()) << what;
    for (size_t i = 0; i < cuts.size(); ++i) {
      EXPECT_NEAR(cuts[i].start, expected[i].first, 0.04) << what << " #" << i;
      EXPECT_NEAR(cuts[i].end, expected[i].second, 0.04) << what << " #" << i;
    }
  }

  mirel_testing::TempDir m_dir;
  std::shared_ptr<EngineCore> m_core = testing::test_engine();
};

TEST_F(SilencePlan, ScansTheMicrophoneTrackFirst) {
  open({AudioTrack{AudioSource::system}, AudioTrack{AudioSource::mic}});
  auto plan = plan_silence_cuts(*m_core, 0.5, 0.12);
  ASSERT_TRUE(plan) << plan.error();
  EXPECT_EQ(plan->added, 3u);  // 0.3 s is too short
  expect_cuts(plan->cuts, {{10.12, 13.88}, {30.12, 31.88}, {50.12, 50.88}}, "mic");
}

TEST_F(SilencePlan, ASystemTrackAloneIsScannedAndOffsetsShift) {
  AudioTrack system{AudioSource::system};
  system.offset = 0.25;
  open({system});
  auto plan = plan_silence_cuts(*m_core, 0.5, 0.12);
  ASSERT_TRUE(plan) << plan.error();
  expect_cuts(plan->cuts, {{5.37, 9.13}, {20.37, 24.13}}, "system, shifted");
}

TEST_F(SilencePlan, SettingsAreClampedAndCutsStayInsideTheTrim) {
  open({AudioTrack{AudioSource::mic}}, Trim{11, 50.5});
  // 10 s of silence is lowered to 3 s and a pad of 5 s to 1 s.
  auto plan = plan_silence_cuts(*m_core, 10, 5);
  ASSERT_TRUE(plan) << plan.error();
  expect_cuts(plan->cuts, {{11.1, 13}}, "only the 4 s silence, narrowed and bounded");
  // 0.2 s without padding: the 0.3 s silence counts now, and the wider first range is only partly
  // covered by the earlier cut, so it is added as well.
  auto short_silences = plan_silence_cuts(*m_core, 0.05, 0);
  ASSERT_TRUE(short_silences);
  EXPECT_EQ(short_silences->added, 4u);
  for (const auto& c : short_silences->cuts) {
    EXPECT_GE(c.start, 11.1);
    EXPECT_LE(c.end, 50.4 + 1e-9);
  }
}

TEST_F(SilencePlan, ASecondRunAddsNothingAndBothAreOneStep) {
  open({AudioTrack{AudioSource::mic}});
  ASSERT_TRUE(plan_silence_cuts(*m_core, 0.5, 0.12));
  auto again = plan_silence_cuts(*m_core, 0.5, 0.12);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->added, 0u);
  EXPECT_EQ(again->cuts.size(), 3u);
  ASSERT_TRUE(undo(*m_core));
  EXPECT_TRUE(clip_state(*m_core)->cuts.empty());
  EXPECT_FALSE(undo(*m_core));
}

TEST_F(SilencePlan, RefusalsLeaveTheTakeAlone) {
  open({});
  EXPECT_EQ(plan_silence_cuts(*m_core, 0.5, 0.12).error(), "#captions-no-audio-track");
  open({AudioTrack{AudioSource::mic}});
  m_core->take_dir.set(std::nullopt);
  EXPECT_EQ(plan_silence_cuts(*m_core, 0.5, 0.12).error(), "#no-recording");
  m_core->take_dir.set(m_dir / "missing");
  EXPECT_TRUE(plan_silence_cuts(*m_core, 0.5, 0.12).error().starts_with("audio file: "));
  EXPECT_FALSE(undo(*m_core));
}

TEST(AiCuts, ProposalsAreClampedSkippedAndAppliedToTheirTake) {
  auto core = testing::test_engine();
  Project p;
  p.source.duration = 60;
  const uint64_t generation = testing::open_take(*core, p);
  const std::vector<Trim> proposals = {{5, 3}, {20, 20.2}, {70, 80}};
  auto plan = plan_ai_cuts(*core, proposals, generation);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->added, 1u);
  EXPECT_EQ(plan->cuts, (CutList{{3, 5}}));
  testing::open_take(*core, p);
  EXPECT_EQ(plan_ai_cuts(*core, proposals, generation).error(), "#no-recording");
}

}  // namespace
}  // namespace tarno_lib::edits
