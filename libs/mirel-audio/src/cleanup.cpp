#include "mirel_audio/cleanup.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <compare>
#include <deque>
#include <vector>

#include "sample_math.h"

namespace mirel_audio {

namespace {

constexpr size_t kBlock = 480;
constexpr double kCeiling = 29204.51;  // 32768 × 10^(-1/20), -1 dBFS
constexpr size_t kLookAhead = 240;
constexpr double kRelease = 0.99973965;  // 80 ms time constant at 48 kHz
constexpr long kGainReach = 60;          // blocks each side, ±600 ms
constexpr long kSmoothReach = 20;        // blocks each side, ±200 ms

std::vector<float> mix_down(const PcmTrack& track) {
  size_t c = std::max<uint16_t>(track.channels, 1);
  size_t frames = track.samples.size() / c;
  std::vector<float> mono(frames);
  for (size_t f = 0; f < frames; ++f) {
    double sum = 0.0;
    for (size_t ch = 0; ch < c; ++ch) sum += track.samples[f * c + ch];
    mono[f] = static_cast<float>(sum / static_cast<double>(c));
  }
  return mono;
}

std::vector<float> resample(std::vector<float> x, uint32_t rate) {
  if (rate == 0 || rate == kCleanRate || x.empty()) return x;
  const double step = static_cast<double>(rate) / kCleanRate;
  const size_t frames = x.size();
  const size_t length = static_cast<size_t>(std::floor(static_cast<double>(frames) / step));
  std::vector<float> out(length);
  for (size_t i = 0; i < length; ++i) {
    double u = static_cast<double>(i) * step;
    size_t k = static_cast<size_t>(u);
    if (k >= frames) k = frames - 1;
    double a = x[k];
    double b = k + 1 < frames ? x[k + 1] : a;
    out[i] = static_cast<float>(a + (u - static_cast<double>(k)) * (b - a));
  }
  return out;
}

// In place: frame i is read before the output of frame i (which belongs one frame earlier, the
// suppressor's latency) is written over frame i - 1.
void suppress(std::vector<float>& x, NoiseSuppressor& suppressor) {
  const size_t n = x.size();
  const size_t frames = (n + kSuppressorFrame - 1) / kSuppressorFrame;
  std::array<float, kSuppressorFrame> in{};
  std::array<float, kSuppressorFrame> res{};
  for (size_t i = 0; i <= frames; ++i) {
    size_t from = std::min(n, kSuppressorFrame * i);
    size_t to = std::min(n, kSuppressorFrame * i + kSuppressorFrame);
    std::fill(in.begin(), in.end(), 0.0f);
    std::copy(x.begin() + from, x.begin() + to, in.begin());
    suppressor.process(in, res);
    if (i > 0) {
      size_t out_from = kSuppressorFrame * (i - 1);
      size_t count = std::min(kSuppressorFrame, n - out_from);
      std::copy(res.begin(), res.begin() + count, x.begin() + out_from);
    }
  }
}

void level_loudness(std::vector<float>& x) {
  const size_t n = x.size();
  const size_t blocks = (n + kBlock - 1) / kBlock;
  if (blocks == 0) return;
  std::vector<double> level(blocks);
  for (size_t b = 0; b < blocks; ++b) {
    size_t from = b * kBlock;
    size_t to = std::min(n, from + kBlock);
    double sum = 0.0;
    for (size_t j = from; j < to; ++j) {
      double v = x[j] / 32768.0;
      sum += v * v;
    }
    level[b] = 10.0 * std::log10(std::max(sum / static_cast<double>(to - from), 1e-12));
  }
  std::vector<double> sorted = level;
  std::sort(sorted.begin(), sorted.end(), [](double a, double b) { return std::strong_order(a, b) < 0; });
  const double gate = std::max(sorted[blocks / 10] + 10.0, -50.0);

  std::vector<double> active_sum(blocks + 1, 0.0);
  std::vector<long> active_count(blocks + 1, 0);
  for (size_t b = 0; b < blocks; ++b) {
    bool active = level[b] > gate;
    active_sum[b + 1] = active_sum[b] + (active ? level[b] : 0.0);
    active_count[b + 1] = active_count[b] + (active ? 1 : 0);
  }
  if (active_count[blocks] > 0) {
    const long last = static_cast<long>(blocks) - 1;
    std::vector<double> gain(blocks, 0.0);
    std::vector<bool> marked(blocks, false);
    for (long b = 0; b <= last; ++b) {
      long lo = std::max(0L, b - kGainReach);
      long hi = std::min(last, b + kGainReach);
      long count = active_count[hi + 1] - active_count[lo];
      if (count > 0) {
        double mean = (active_sum[hi + 1] - active_sum[lo]) / static_cast<double>(count);
        gain[b] = std::clamp(-22.0 - mean, -12.0, 24.0);
        marked[b] = true;
      }
    }
    size_t first_marked = 0;
    while (!marked[first_marked]) ++first_marked;
    for (size_t b = 0; b < first_marked; ++b) gain[b] = gain[first_marked];
    for (size_t b = first_marked + 1; b < blocks; ++b) {
      if (!marked[b]) gain[b] = gain[b - 1];
    }
    std::vector<double> gain_sum(blocks + 1, 0.0);
    for (size_t b = 0; b < blocks; ++b) gain_sum[b + 1] = gain_sum[b] + gain[b];
    std::vector<double> linear(blocks);
    for (long b = 0; b <= last; ++b) {
      long lo = std::max(0L, b - kSmoothReach);
      long hi = std::min(last, b + kSmoothReach);
      double mean = (gain_sum[hi + 1] - gain_sum[lo]) / static_cast<double>(hi - lo + 1);
      linear[b] = std::pow(10.0, mean / 20.0);
    }
    for (size_t j = 0; j < n; ++j) {
      double pos = (static_cast<double>(j) + 0.5) / kBlock - 0.5;
      size_t k = std::min(static_cast<size_t>(std::max(pos, 0.0)), blocks - 1);
      size_t k2 = std::min(k + 1, blocks - 1);
      double t = std::clamp(pos - static_cast<double>(k), 0.0, 1.0);
      x[j] = static_cast<float>(x[j] * (linear[k] + (linear[k2] - linear[k]) * t));
    }
  }

  // Peak limiter with a 240-sample look-ahead, instant attack and an exponential release.
  // env holds the gain each sample requires, then its minimum over the look-ahead window (a
  // monotonic queue of (index, value) scanning backwards, so env can be overwritten in place).
  std::vector<float> env(n);
  for (size_t j = 0; j < n; ++j) {
    env[j] = static_cast<float>(std::min(1.0, kCeiling / std::max<double>(std::abs(x[j]), 1e-9)));
  }
  std::deque<std::pair<size_t, float>> queue;
  for (size_t j = n; j-- > 0;) {
    const float required = env[j];
    while (!queue.empty() && queue.back().second >= required) queue.pop_back();
    queue.emplace_back(j, required);
    while (queue.front().first > j + kLookAhead) queue.pop_front();
    env[j] = queue.front().second;
  }
  double prev = 1.0;
  for (size_t j = 0; j < n; ++j) {
    double candidate = 1.0 - (1.0 - prev) * kRelease;
    double limited = std::isnan(env[j]) ? candidate : std::min<double>(candidate, env[j]);
    env[j] = static_cast<float>(limited);
    prev = limited;
  }
  double running = 0.0;
  for (size_t j = 0; j < n; ++j) {
    running += env[j];
    if (j >= kLookAhead) running -= env[j - kLookAhead];
    size_t width = std::min(j + 1, kLookAhead);
    double gain = running / static_cast<double>(width);
    x[j] = static_cast<float>(std::clamp(gain * x[j], -kCeiling, kCeiling));
  }
}

}  // namespace

PcmTrack denoise_track(const PcmTrack& track, bool denoise, bool level, NoiseSuppressor& suppressor) {
  std::vector<float> x = resample(mix_down(track), track.sample_rate);
  if (denoise) suppress(x, suppressor);
  if (level) level_loudness(x);
  PcmTrack out;
  out.sample_rate = kCleanRate;
  out.channels = 1;
  out.samples.resize(x.size());
  for (size_t i = 0; i < x.size(); ++i) out.samples[i] = round_to_pcm16(x[i]);
  return out;
}

PcmTrack denoise_track(const PcmTrack& track, bool denoise, bool level) {
  if (!denoise) {
    struct Unused final : NoiseSuppressor {
      void process(std::span<const float, kSuppressorFrame>, std::span<float, kSuppressorFrame>) override {}
    } unused;
    return denoise_track(track, false, level, unused);
  }
  auto suppressor = make_noise_suppressor();
  return denoise_track(track, denoise, level, *suppressor);
}

}  // namespace mirel_audio
