#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "mirel_audio/mixer.h"

namespace mirel_audio {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

PcmTrack constant(int16_t value, uint32_t rate, double seconds, uint16_t channels = 1) {
  return PcmTrack{std::vector<int16_t>(static_cast<size_t>(rate * seconds) * channels, value), rate, channels};
}

int16_t expected(double level) {
  level = std::clamp(level, -1.0, 1.0);
  return static_cast<int16_t>(std::round(level * 32767.0));
}

TEST(MixSegments, SkipsUnplayablePiecesWithoutShiftingLaterOnes) {
  std::vector<KeptSegment> kept = {{0, 2, 1}, {2, 3, kInf}, {3, 4, 0}, {4, 5, -1}, {6, 6, 1}, {3, 5, 2}};
  MixPlan plan = build_mix_segments(kept, 48'000);
  ASSERT_EQ(plan.segments.size(), 2u);
  EXPECT_EQ(plan.segments[0].out_start, 0u);
  EXPECT_EQ(plan.segments[0].out_end, 96'000u);
  EXPECT_TRUE(plan.segments[0].unit_speed);
  EXPECT_EQ(plan.segments[1].out_start, 96'000u);
  EXPECT_EQ(plan.segments[1].out_end, 144'000u);
  EXPECT_DOUBLE_EQ(plan.segments[1].source_start, 3.0);
  EXPECT_FALSE(plan.segments[1].unit_speed);
  EXPECT_EQ(plan.total_frames, 144'000u);
  EXPECT_EQ(build_mix_segments({}, 0).rate, 1u);
  EXPECT_EQ(build_mix_segments({}, 0).total_frames, 0u);
}

TEST(Mix, FadesAtEverySegmentBoundaryAndSilencesStretchedAudio) {
  PcmTrack half = constant(16'384, 48'000, 6.0);
  MixTrack track{&half, 1.0f, 0.0};
  // Two adjacent unit pieces, then a stretched one.
  std::vector<KeptSegment> kept = {{0, 1, 1}, {1, 2, 1}, {3, 5, 2}};
  MixPlan plan = build_mix_segments(kept, 48'000);
  std::vector<int16_t> out = mix_tracks(plan, {&track, 1}, 0, plan.total_frames);
  auto left = [&](size_t frame) { return out[2 * frame]; };
  EXPECT_EQ(left(0), expected(0.5 * 0.5 / 192));
  EXPECT_EQ(left(191), expected(0.5 * 191.5 / 192));
  EXPECT_EQ(left(192), expected(0.5));
  EXPECT_EQ(left(47'999), expected(0.5 * 0.5 / 192));  // end of the first piece
  EXPECT_EQ(left(48'000), expected(0.5 * 0.5 / 192));  // start of the second
  EXPECT_EQ(out[2 * 1000 + 1], out[2 * 1000]);         // mono feeds both sides
  for (size_t f = 96'000; f < 144'000; f += 997) ASSERT_EQ(left(f), 0) << f;

  // A piece shorter than two fades is faded from both ends over its whole length.
  MixPlan short_plan = build_mix_segments(std::vector<KeptSegment>{{0, 100.0 / 48'000, 1}}, 48'000);
  std::vector<int16_t> s = mix_tracks(short_plan, {&track, 1}, 0, 100);
  EXPECT_EQ(s[2 * 49], expected(0.5 * 49.5 / 192));
  EXPECT_EQ(s[2 * 50], expected(0.5 * 49.5 / 192));
}

TEST(Mix, OffsetsGainsChannelsAndClamping) {
  PcmTrack stereo{{}, 48'000, 2};
  for (int i = 0; i < 48'000 * 4; ++i) {
    stereo.samples.push_back(8'192);
    stereo.samples.push_back(-8'192);
  }
  PcmTrack full = constant(32'767, 48'000, 4.0);
  PcmTrack low = constant(-32'768, 48'000, 4.0);
  MixPlan plan = build_mix_segments(std::vector<KeptSegment>{{0, 4, 1}}, 48'000);

  std::vector<MixTrack> offset = {{&stereo, 2.0f, 2.0}};
  std::vector<int16_t> a = mix_tracks(plan, offset, 48'000, 2);  // source time 1.0 s
  EXPECT_EQ(a, (std::vector<int16_t>(4, 0)));
  std::vector<int16_t> b = mix_tracks(plan, offset, 3 * 48'000, 1);  // track time 1.0 s
  EXPECT_EQ(b[0], expected(0.25 * 2));
  EXPECT_EQ(b[1], expected(-0.25 * 2));

  std::vector<MixTrack> loud = {{&full, 1.0f, 0.0}, {&full, 1.0f, 0.0}};
  EXPECT_EQ(mix_tracks(plan, loud, 48'000, 1)[0], 32'767);
  std::vector<MixTrack> quiet = {{&low, 1.0f, 0.0}};
  EXPECT_EQ(mix_tracks(plan, quiet, 48'000, 1)[0], -32'767);
}

TEST(Mix, InterpolatesTracksOfAnotherRate) {
  PcmTrack slow{{0, 16'384, 0, 16'384, 0, 16'384, 0, 16'384}, 24'000, 1};
  MixTrack track{&slow, 1.0f, 0.0};
  MixPlan plan = build_mix_segments(std::vector<KeptSegment>{{0, 1, 1}}, 48'000);
  std::vector<int16_t> out = mix_tracks(plan, {&track, 1}, 400, 1);
  EXPECT_EQ(out[0], 0);  // past the track's end
  out = mix_tracks(plan, {&track, 1}, 1, 3);
  EXPECT_EQ(out[0], expected(0.25 * 1.5 / 192));  // halfway between 0 and 0.5
  EXPECT_EQ(out[2], expected(0.5 * 2.5 / 192));
  // The last frame has no successor and is not interpolated.
  out = mix_tracks(plan, {&track, 1}, 15, 1);
  EXPECT_EQ(out[0], expected(0.5 * 15.5 / 192));
}

TEST(Mix, AnyChunkingGivesTheSameSamples) {
  PcmTrack ramp{{}, 44'100, 2};
  for (int i = 0; i < 44'100 * 3; ++i) {
    ramp.samples.push_back(static_cast<int16_t>((i * 37) % 60'000 - 30'000));
    ramp.samples.push_back(static_cast<int16_t>((i * 11) % 50'000 - 25'000));
  }
  std::vector<MixTrack> tracks = {{&ramp, 0.7f, 0.25}};
  MixPlan plan = build_mix_segments(std::vector<KeptSegment>{{0.1, 1.0, 1}, {1.5, 2.0, kInf}, {2.0, 2.9, 1}}, 48'000);
  std::vector<int16_t> whole = mix_tracks(plan, tracks, 0, plan.total_frames);
  std::vector<int16_t> pieces;
  for (uint64_t at = 0; at < plan.total_frames; at += 4'093) {
    std::vector<int16_t> part = mix_tracks(plan, tracks, at, std::min<uint64_t>(4'093, plan.total_frames - at));
    pieces.insert(pieces.end(), part.begin(), part.end());
  }
  EXPECT_EQ(pieces, whole);
}

}  // namespace
}  // namespace mirel_audio
