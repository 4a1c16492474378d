#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "mirel_audio/cleanup.h"

namespace mirel_audio {
namespace {

// Gives each frame back one frame later, as a real suppressor's latency does.
class DelayOneFrame final : public NoiseSuppressor {
 public:
  int frames_run = 0;
  void process(std::span<const float, kSuppressorFrame> in, std::span<float, kSuppressorFrame> out) override {
    std::copy(m_held.begin(), m_held.end(), out.begin());
    std::copy(in.begin(), in.end(), m_held.begin());
    ++frames_run;
  }

 private:
  std::array<float, kSuppressorFrame> m_held{};
};

class Identity final : public NoiseSuppressor {
 public:
  void process(std::span<const float, kSuppressorFrame> in, std::span<float, kSuppressorFrame> out) override {
    std::copy(in.begin(), in.end(), out.begin());
  }
};

PcmTrack mono(std::vector<int16_t> samples) { return PcmTrack{std::move(samples), 48'000, 1}; }

std::vector<int16_t> ramp(size_t n) {
  std::vector<int16_t> s(n);
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<int16_t>(i % 2000 - 1000);
  return s;
}

// A square wave whose 480-sample blocks sit at the given level in dB.
void append_tone(std::vector<int16_t>& s, double db, size_t samples) {
  int16_t a = static_cast<int16_t>(std::lround(32768.0 * std::pow(10.0, db / 20.0)));
  for (size_t i = 0; i < samples; ++i) s.push_back(i % 2 ? a : static_cast<int16_t>(-a));
}

TEST(Cleanup, MixesDownAndResamplesTo48kMono) {
  PcmTrack cd{{}, 44'100, 2};
  for (int i = 0; i < 44'100; ++i) {
    cd.samples.push_back(1000);
    cd.samples.push_back(3000);
  }
  PcmTrack out = denoise_track(cd, false, false);
  EXPECT_EQ(out.sample_rate, 48'000u);
  EXPECT_EQ(out.channels, 1);
  ASSERT_EQ(out.samples.size(), 48'000u);
  EXPECT_EQ(out.samples[12'345], 2000);

  EXPECT_EQ(denoise_track(PcmTrack{std::vector<int16_t>(96'000, 5), 96'000, 1}, false, false).samples.size(), 48'000u);
  std::vector<int16_t> r = ramp(5'000);
  EXPECT_EQ(denoise_track(mono(r), false, false).samples, r);
  // Linear interpolation between neighbours: 24 kHz doubles with midpoints.
  PcmTrack slow{{0, 100, 200}, 24'000, 1};
  EXPECT_EQ(denoise_track(slow, false, false).samples, (std::vector<int16_t>{0, 50, 100, 150, 200, 200}));
}

TEST(Cleanup, EmptyTrackStaysEmptyWithEveryVariant) {
  for (bool d : {false, true}) {
    for (bool l : {false, true}) {
      PcmTrack out = denoise_track(PcmTrack{{}, 44'100, 2}, d, l);
      EXPECT_TRUE(out.samples.empty());
      EXPECT_EQ(out.sample_rate, 48'000u);
      EXPECT_EQ(out.channels, 1);
    }
  }
}

TEST(Cleanup, SuppressionFramingKeepsLengthAndAlignment) {
  std::vector<int16_t> in = ramp(1'000);
  DelayOneFrame delay;
  EXPECT_EQ(denoise_track(mono(in), true, false, delay).samples, in);
  EXPECT_EQ(delay.frames_run, 4);  // ceil(1000 / 480) + 1, the last all zeros

  Identity identity;
  std::vector<int16_t> ahead = denoise_track(mono(in), true, false, identity).samples;
  ASSERT_EQ(ahead.size(), in.size());
  for (size_t j = 0; j + 480 < in.size(); ++j) ASSERT_EQ(ahead[j], in[j + 480]) << j;
  for (size_t j = in.size() - 480; j < in.size(); ++j) ASSERT_EQ(ahead[j], 0) << j;
}

TEST(Cleanup, LevellingGatesOnTheNoiseFloorAndClampsTheGain) {
  struct Case {
    const char* name;
    double tone_db;
    bool leading_silence;
    double gain_db;
  };
  std::vector<Case> cases = {
      {"steady tone has no active block", -40, false, 0},
      {"tone after silence is raised to -22 dB", -40, true, 18},
      {"quiet speech is raised by 24 dB at most", -48, true, 24},
      {"loud speech is lowered by 12 dB at most", -5, true, -12},
  };
  for (const Case& c : cases) {
    std::vector<int16_t> s;
    if (c.leading_silence) s.assign(96'000, 0);
    size_t tone_at = s.size();
    append_tone(s, c.tone_db, 480'000);
    PcmTrack out = denoise_track(mono(s), false, true);
    ASSERT_EQ(out.samples.size(), s.size()) << c.name;
    size_t mid = tone_at + 240'000;
    double want = std::abs(s[mid]) * std::pow(10.0, c.gain_db / 20.0);
    EXPECT_NEAR(std::abs(out.samples[mid]), want, want * 0.01 + 1) << c.name;
    if (c.leading_silence) {
      EXPECT_EQ(out.samples[1000], 0) << c.name;
    }
  }
}

TEST(Cleanup, LimiterHoldsPeaksWithLookAhead) {
  std::vector<int16_t> s(48'000, 20'000);
  s[20'000] = 32'767;
  PcmTrack out = denoise_track(mono(s), false, true);
  EXPECT_EQ(out.samples[20'000], 29'205);  // 29204.51, rounded
  EXPECT_EQ(out.samples[20'000 - 241], 20'000);
  EXPECT_LT(out.samples[20'000 - 240], 20'000);
  for (int16_t v : out.samples) ASSERT_LE(std::abs(v), 29'205);

  // Silence stays untouched.
  EXPECT_EQ(denoise_track(mono(std::vector<int16_t>(10'000, 0)), false, true).samples, std::vector<int16_t>(10'000, 0));
}

TEST(Cleanup, SpectralSuppressorLowersSteadyNoiseAndKeepsTiming) {
  std::mt19937 rng(7);
  std::normal_distribution<double> noise(0.0, 800.0);
  std::vector<int16_t> s(48'000 * 3);
  for (size_t i = 0; i < s.size(); ++i) {
    double tone = i > 96'000 ? 8000.0 * std::sin(2 * std::numbers::pi * 440.0 * i / 48'000.0) : 0.0;
    s[i] = static_cast<int16_t>(std::clamp(noise(rng) + tone, -32768.0, 32767.0));
  }
  PcmTrack out = denoise_track(mono(s), true, false);
  ASSERT_EQ(out.samples.size(), s.size());
  auto energy = [](const std::vector<int16_t>& v, size_t from, size_t to) {
    double e = 0;
    for (size_t i = from; i < to; ++i) e += double(v[i]) * v[i];
    return e / double(to - from);
  };
  // The noise-only second second (after the denoiser has learnt the noise) is much quieter.
  EXPECT_LT(energy(out.samples, 48'000, 96'000), 0.3 * energy(s, 48'000, 96'000));
  // The tone survives in phase with the input (the suppressor's frame of latency is compensated).
  double corr = 0;
  for (size_t i = 110'000; i < 140'000; ++i) corr += double(out.samples[i]) * s[i];
  EXPECT_GT(corr, 0.5 * std::sqrt(energy(out.samples, 110'000, 140'000) * energy(s, 110'000, 140'000)) * 30'000);
}

}  // namespace
}  // namespace mirel_audio
