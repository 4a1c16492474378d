#include <algorithm>
#include <cmath>
#include <cstring>

#include "mirel_audio/audio_capture.h"
#include "mirel_platform/little_endian.h"
#include "sample_math.h"

namespace mirel_audio {

size_t bytes_per_sample(SampleKind kind) {
  switch (kind) {
    case SampleKind::Int16:
      return 2;
    case SampleKind::Int24:
      return 3;
    case SampleKind::Float32:
    case SampleKind::Int32:
      return 4;
  }
  return 4;
}

namespace {

double sample_to_float(const uint8_t* p, SampleKind kind) {
  switch (kind) {
    case SampleKind::Float32: {
      float f;
      std::memcpy(&f, p, 4);
      return f;
    }
    case SampleKind::Int16:
      return mirel_platform::le::get<int16_t>(p) * (1.0 / 32768.0);
    case SampleKind::Int24: {
      int32_t v = p[0] | (p[1] << 8) | (static_cast<int8_t>(p[2]) * 65536);
      return v * (1.0 / 8388608.0);
    }
    case SampleKind::Int32:
      return mirel_platform::le::get<int32_t>(p) * (1.0 / 2147483648.0);
  }
  return 0.0;
}

}  // namespace

std::vector<int16_t> convert_to_pcm16(std::span<const uint8_t> bytes, SampleKind kind, uint16_t device_channels,
                                      uint16_t output_channels) {
  const size_t channels = std::max<uint16_t>(device_channels, 1);
  const size_t sample_bytes = bytes_per_sample(kind);
  const size_t frame_bytes = channels * sample_bytes;
  const size_t frames = bytes.size() / frame_bytes;
  std::vector<int16_t> out;
  out.reserve(frames * output_channels);
  for (size_t f = 0; f < frames; ++f) {
    const uint8_t* frame = bytes.data() + f * frame_bytes;
    auto ch = [&](size_t c) { return sample_to_float(frame + c * sample_bytes, kind); };
    if (output_channels == 1) {
      double sum = 0.0;
      for (size_t c = 0; c < channels; ++c) sum += ch(c);
      out.push_back(level_to_pcm16(sum / static_cast<double>(channels)));
    } else if (channels == 1) {
      int16_t v = level_to_pcm16(ch(0));
      out.push_back(v);
      out.push_back(v);
    } else {
      double centre = channels >= 3 ? 0.707 * ch(2) : 0.0;
      out.push_back(level_to_pcm16(ch(0) + centre));
      out.push_back(level_to_pcm16(ch(1) + centre));
    }
  }
  return out;
}

}  // namespace mirel_audio
