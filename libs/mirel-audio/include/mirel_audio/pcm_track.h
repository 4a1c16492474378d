#pragma once
// A decoded audio track: interleaved 16-bit samples with their rate and channel count.

#include <cstdint>
#include <vector>

namespace mirel_audio {

struct PcmTrack {
  std::vector<int16_t> samples;  // interleaved by channel
  uint32_t sample_rate = 0;      // frames per second
  uint16_t channels = 0;

  uint64_t frames() const { return channels == 0 ? 0 : samples.size() / channels; }
};

}  // namespace mirel_audio
