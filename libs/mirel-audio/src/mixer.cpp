#include "mirel_audio/mixer.h"

#include <algorithm>
#include <cmath>

#include "sample_math.h"

namespace mirel_audio {

MixPlan build_mix_segments(std::span<const KeptSegment> kept, uint32_t rate) {
  MixPlan plan;
  plan.rate = std::max<uint32_t>(rate, 1);
  double so_far = 0.0;
  for (const KeptSegment& piece : kept) {
    if (!std::isfinite(piece.speed) || !(piece.speed > 0.0) || !(piece.start < piece.end)) continue;
    uint64_t out_start = round_to_u64(so_far * plan.rate);
    so_far += (piece.end - piece.start) / piece.speed;
    uint64_t out_end = round_to_u64(so_far * plan.rate);
    if (out_start < out_end) {
      plan.segments.push_back({out_start, out_end, piece.start, std::abs(piece.speed - 1.0) < 1e-6});
    }
  }
  plan.total_frames = plan.segments.empty() ? 0 : plan.segments.back().out_end;
  return plan;
}

namespace {

// The track's sample of one channel at fractional frame position p, in -1..1.
double sample_at(const PcmTrack& t, uint64_t k, double frac, uint16_t channel, uint64_t frames) {
  const double scale = 1.0 / 32768.0;
  size_t ch = t.channels;
  double a = t.samples[k * ch + channel] * scale;
  if (k + 1 < frames) {
    double b = t.samples[(k + 1) * ch + channel] * scale;
    a += (b - a) * frac;
  }
  return a;
}

}  // namespace

std::vector<int16_t> mix_tracks(const MixPlan& plan, std::span<const MixTrack> tracks, uint64_t first_frame,
                                uint64_t frame_count) {
  std::vector<int16_t> out(frame_count * 2, 0);
  const uint64_t window_end = first_frame + frame_count;
  const uint32_t rate = std::max<uint32_t>(plan.rate, 1);
  const uint64_t fade_len = std::max<uint64_t>(1, static_cast<uint64_t>(rate * 0.004));

  auto it = std::upper_bound(plan.segments.begin(), plan.segments.end(), first_frame,
                             [](uint64_t frame, const MixSegment& s) { return frame < s.out_end; });
  for (; it != plan.segments.end() && it->out_start < window_end; ++it) {
    const MixSegment& seg = *it;
    if (!seg.unit_speed) continue;  // audio is not time-stretched
    uint64_t from = std::max(first_frame, seg.out_start);
    uint64_t to = std::min(window_end, seg.out_end);
    for (uint64_t i = from; i < to; ++i) {
      uint64_t d = std::min(seg.out_end - 1 - i, i - seg.out_start);
      double fade = d < fade_len ? (static_cast<double>(d) + 0.5) / static_cast<double>(fade_len) : 1.0;
      double t = static_cast<double>(i - seg.out_start) / rate + seg.source_start;
      double left = 0.0;
      double right = 0.0;
      for (const MixTrack& mt : tracks) {
        const PcmTrack& track = *mt.track;
        if (track.channels == 0 || track.samples.size() < track.channels) continue;
        double u = t - mt.offset;
        if (u < 0.0) continue;
        double p = u * track.sample_rate;
        uint64_t frames = track.frames();
        if (!(p < static_cast<double>(frames))) continue;
        uint64_t k = static_cast<uint64_t>(std::floor(p));
        if (k >= frames) continue;
        double frac = p - static_cast<double>(k);
        double l = sample_at(track, k, frac, 0, frames);
        double r = track.channels == 1 ? l : sample_at(track, k, frac, 1, frames);
        left += l * mt.gain;
        right += r * mt.gain;
      }
      size_t at = 2 * (i - first_frame);
      out[at] = level_to_pcm16(left * fade);
      out[at + 1] = level_to_pcm16(right * fade);
    }
  }
  return out;
}

}  // namespace mirel_audio
