#include "mirel_captions/speech_audio.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mirel_captions::whisper {
namespace {

// A time in seconds as a sample index: truncated, negative or NaN as 0, too large as the largest.
size_t sample_index(double seconds) {
  const double value = seconds * kSampleRate;
  if (!(value > 0.0)) return 0;
  if (value >= static_cast<double>(std::numeric_limits<size_t>::max())) return std::numeric_limits<size_t>::max();
  return static_cast<size_t>(value);
}

}  // namespace

std::vector<float> to_mono_16k(const mirel_audio::PcmTrack& track) {
  const size_t channels = track.channels == 0 ? 1 : track.channels;
  const size_t n = track.samples.size() / channels;
  std::vector<float> mono(n);
  const float scale = static_cast<float>(channels) * 32768.0f;
  for (size_t i = 0; i < n; ++i) {
    float sum = 0.0f;
    for (size_t c = 0; c < channels; ++c) sum += static_cast<float>(track.samples[i * channels + c]);
    mono[i] = sum / scale;
  }
  if (track.sample_rate == kSampleRate || track.sample_rate == 0 || n == 0) return mono;

  const double ratio = static_cast<double>(track.sample_rate) / kSampleRate;
  const auto out_len = static_cast<size_t>(std::floor(static_cast<double>(n) / ratio));
  std::vector<float> out(out_len);
  for (size_t j = 0; j < out_len; ++j) {
    const auto from = static_cast<size_t>(std::floor(static_cast<double>(j) * ratio));
    const auto to = std::clamp(static_cast<size_t>(std::floor(static_cast<double>(j + 1) * ratio)), from + 1, n);
    float sum = 0.0f;
    for (size_t k = from; k < to; ++k) sum += mono[k];
    out[j] = sum / static_cast<float>(to - from);
  }
  return out;
}

void drop_silent_cues(std::vector<TranscriptSegment>& segments, std::span<const float> samples) {
  std::erase_if(segments, [&](const TranscriptSegment& segment) {
    const size_t s = std::min(sample_index(segment.start), samples.size());
    const size_t e = std::min(std::max(sample_index(segment.end), s), samples.size());
    if (s == e) return false;
    float sum = 0.0f;
    for (size_t i = s; i < e; ++i) sum += samples[i] * samples[i];
    const float rms = std::sqrt(sum / static_cast<float>(e - s));
    return !(rms >= 0.003f);
  });
}

std::vector<mirel_project::Caption> offset_transcript_segments(const std::vector<TranscriptSegment>& segments,
                                                               double offset) {
  std::vector<mirel_project::Caption> captions;
  for (const TranscriptSegment& segment : segments) {
    if (!(segment.end + offset > 0.0)) continue;
    mirel_project::Caption caption;
    caption.id = static_cast<uint32_t>(captions.size() + 1);
    caption.text = segment.text;
    const double start = segment.start + offset;
    caption.range.start = start > 0.0 ? start : 0.0;
    caption.range.end = segment.end + offset;
    captions.push_back(std::move(caption));
  }
  return captions;
}

}  // namespace mirel_captions::whisper
