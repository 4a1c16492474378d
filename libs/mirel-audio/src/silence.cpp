#include "mirel_audio/silence.h"

#include <algorithm>
#include <cmath>
#include <compare>

#include "sample_math.h"

namespace mirel_audio {

std::vector<std::pair<double, double>> detect_silence(const PcmTrack& track, const SilenceParams& params) {
  std::vector<std::pair<double, double>> ranges;
  const double r = std::max<uint32_t>(track.sample_rate, 1);
  const uint64_t w = std::max<uint64_t>(1, round_to_u64(params.window * r));
  if (track.channels == 0) return ranges;
  const uint64_t frames = track.frames();
  if (frames < 2 * w) return ranges;

  const size_t window_samples = static_cast<size_t>(w) * track.channels;
  const size_t count = static_cast<size_t>(frames / w);
  std::vector<float> levels(count);
  for (size_t i = 0; i < count; ++i) {
    const int16_t* s = track.samples.data() + i * window_samples;
    double sum = 0.0;
    for (size_t j = 0; j < window_samples; ++j) sum += static_cast<double>(s[j]) * s[j];
    levels[i] = static_cast<float>(std::sqrt(sum / static_cast<double>(window_samples)) / 32768.0);
  }

  std::vector<float> sorted = levels;
  std::sort(sorted.begin(), sorted.end(), [](float a, float b) { return std::strong_order(a, b) < 0; });
  float noise = sorted[static_cast<size_t>(static_cast<float>(count) * 0.1f)];
  float product = noise * params.noise_factor;
  float threshold = std::isnan(product) ? params.abs_threshold : std::max(params.abs_threshold, product);
  if (sorted[count / 2] <= threshold) return ranges;  // mostly quiet: no silences

  const double window_seconds = static_cast<double>(w) / r;
  const double duration = track.sample_rate == 0 ? 0.0 : static_cast<double>(frames) / track.sample_rate;
  size_t i = 0;
  while (i < count) {
    if (!(levels[i] < threshold)) {
      ++i;
      continue;
    }
    size_t first = i;
    while (i < count && levels[i] < threshold) ++i;
    size_t last = i - 1;
    if (static_cast<double>(last - first + 1) * window_seconds < params.min_silence) continue;
    double start = static_cast<double>(first) * window_seconds + params.padding;
    double end = static_cast<double>(last + 1) * window_seconds - params.padding;
    if (track.sample_rate != 0 && start > 0.0 && end > start && end < duration - 0.05) ranges.emplace_back(start, end);
  }
  return ranges;
}

}  // namespace mirel_audio
