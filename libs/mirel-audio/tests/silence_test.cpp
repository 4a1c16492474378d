#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "mirel_audio/silence.h"

namespace mirel_audio {
namespace {

constexpr uint32_t kRate = 48'000;
constexpr size_t kWindow = 1'440;  // 30 ms

// A track built from windows: 'L' loud (a square wave at about 0.3), '.' quiet (digital silence).
PcmTrack windows(const std::string& pattern, uint16_t channels = 1) {
  PcmTrack t{{}, kRate, channels};
  for (char c : pattern) {
    for (size_t f = 0; f < kWindow; ++f) {
      int16_t v = c == 'L' ? static_cast<int16_t>(f % 2 ? 10'000 : -10'000) : 0;
      for (uint16_t ch = 0; ch < channels; ++ch) t.samples.push_back(v);
    }
  }
  return t;
}

SilenceParams params(double min_silence, double padding) {
  return SilenceParams{min_silence, padding, 0.03, 0.003f, 3.0f};
}

std::string repeat(char c, int n) { return std::string(static_cast<size_t>(n), c); }

TEST(Silence, ReportsInnerRunsShrunkByThePadding) {
  PcmTrack t = windows(repeat('L', 40) + repeat('.', 20) + repeat('L', 40));
  auto plain = detect_silence(t, params(0.5, 0.0));
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_NEAR(plain[0].first, 1.2, 1e-9);
  EXPECT_NEAR(plain[0].second, 1.8, 1e-9);
  auto padded = detect_silence(t, params(0.5, 0.1));
  ASSERT_EQ(padded.size(), 1u);
  EXPECT_NEAR(padded[0].second - padded[0].first, 0.4, 1e-9);
  EXPECT_TRUE(detect_silence(t, params(0.61, 0.0)).empty());
}

TEST(Silence, EdgesOfTheTrack) {
  struct Case {
    const char* name;
    std::string pattern;
    double padding;
    size_t ranges;
  };
  std::vector<Case> cases = {
      {"leading run without padding starts at 0", repeat('.', 20) + repeat('L', 60), 0.0, 0},
      {"leading run with padding", repeat('.', 20) + repeat('L', 60), 0.1, 1},
      {"trailing run is never reported", repeat('L', 60) + repeat('.', 20), 0.0, 0},
      {"mostly quiet track", repeat('L', 10) + repeat('.', 20) + repeat('L', 10) + repeat('.', 20), 0.0, 0},
      {"shorter than two windows", "L", 0.0, 0},
      {"two runs", repeat('L', 30) + repeat('.', 20) + repeat('L', 30) + repeat('.', 25) + repeat('L', 30), 0.0, 2},
  };
  for (const Case& c : cases) {
    auto r = detect_silence(windows(c.pattern), params(0.5, c.padding));
    EXPECT_EQ(r.size(), c.ranges) << c.name;
  }
  auto lead = detect_silence(windows(repeat('.', 20) + repeat('L', 60)), params(0.5, 0.1));
  ASSERT_EQ(lead.size(), 1u);
  EXPECT_NEAR(lead[0].first, 0.1, 1e-9);
  EXPECT_TRUE(detect_silence(PcmTrack{{1, 2, 3}, kRate, 0}, params(0.5, 0)).empty());
}

TEST(Silence, ThresholdFollowsTheNoiseLevel) {
  // Steady background noise at about 0.01 RMS (above the absolute threshold) between loud speech:
  // quiet relative to the noise floor × 3, so still a silence.
  PcmTrack t{{}, kRate, 1};
  auto add = [&](int windows_count, int16_t amplitude) {
    for (size_t f = 0; f < kWindow * windows_count; ++f) t.samples.push_back(f % 2 ? amplitude : -amplitude);
  };
  add(40, 10'000);
  add(25, 330);
  add(40, 10'000);
  add(5, 330);
  auto r = detect_silence(t, params(0.5, 0.0));
  ASSERT_EQ(r.size(), 1u);
  EXPECT_NEAR(r[0].first, 1.2, 1e-9);
  EXPECT_NEAR(r[0].second, 1.95, 1e-9);
}

TEST(Silence, StereoWindowsCountFrames) {
  PcmTrack t = windows(repeat('L', 40) + repeat('.', 20) + repeat('L', 40), 2);
  auto r = detect_silence(t, params(0.5, 0.0));
  ASSERT_EQ(r.size(), 1u);
  EXPECT_NEAR(r[0].first, 1.2, 1e-9);
  EXPECT_NEAR(r[0].second, 1.8, 1e-9);
}

}  // namespace
}  // namespace mirel_audio
